#!/usr/bin/env bash
# Prints a LOCPATH holding de_DE.UTF-8, compiled into the given folder when the
# machine has none installed, so the tests that numbers keep their decimal
# point under a comma locale run instead of skipping. Prints nothing when it
# cannot be made (the tests then skip).
set -u
dir="$1"
if locale -a 2>/dev/null | grep -qiE '^(de_DE|fr_FR|ru_RU)\.utf-?8$'; then
  exit 0
fi
command -v localedef >/dev/null 2>&1 || exit 0
[ -f "$dir/de_DE.UTF-8/LC_NUMERIC" ] || {
  mkdir -p "$dir"
  localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" >/dev/null 2>&1 || exit 0
}
echo "$dir"

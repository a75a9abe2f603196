#!/bin/sh
# Each program's layers include only what lies below them: model/ no
# document/, ui/ or app/; document/ no ui/ or app/; ui/ no app/; and none of
# them the shell or Qt. Prints every include that breaks the rule.
# Usage: layers_check.sh SOURCE_ROOT
set -u
cd "$1" || exit 2
status=0
check() {
  folder=$1
  pattern=$2
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$folder")
  if [ -n "$found" ]; then
    echo "$folder includes what lies above it:" >&2
    echo "$found" >&2
    status=1
  fi
}
for program in power geometric; do
  check "$program/model" "$program/(document|ui|app)/|shell/|Q[A-Za-z]*[>.]|qt"
  check "$program/document" "$program/(ui|app)/|shell/|Q[A-Za-z]*[>.]|qt"
  check "$program/ui" "$program/app/|shell/|Q[A-Za-z]*[>.]|qt"
done
exit $status

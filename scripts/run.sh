#!/usr/bin/env bash
# Installs what is missing, builds, and runs the programs.
#   scripts/run.sh                 both windows (or, with no display, a headless run of each)
#   scripts/run.sh Dunmere [args]  one program, with its own arguments
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
bin="${BUILD_DIR:-$root/build}/shell"

if [ $# -gt 0 ]; then
  program="$1"
  shift
  exec "$bin/$program" "$@"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/Quillet0.2b" &
  "$bin/Dunmere"
  wait
else
  out="$root/out"
  mkdir -p "$out"
  echo "No display: running one experiment of each program headless (charts in $out)."
  "$bin/Quillet0.2b" sample-test --chart "$out/quillet-sample-test.png"
  "$bin/Dunmere" sample --chart "$out/dunmere-sample.png"
  echo
  echo "To see the windows without a display: xvfb-run -a $bin/Dunmere"
  echo "Every experiment runs from the command line: $bin/Dunmere --help, $bin/Quillet0.2b --help"
fi

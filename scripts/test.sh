#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$@"
build="${BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
if locpath="$("$root/scripts/comma-locale.sh" "$build/locale")" && [ -n "$locpath" ]; then
  export LOCPATH="$locpath"
fi
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600

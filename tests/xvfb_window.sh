#!/bin/sh
# Runs a window test on an X server of its own with a window manager, so that
# real key events sent with xdotool reach real, managed windows.
# Exit code 77 (a skip) when a tool is missing.
set -u
# shellcheck source=tests/x_display.sh
. "$(dirname "$0")/x_display.sh"
need_tools Xvfb openbox xdotool xprop
dir=$(mktemp -d)
# The server and the window manager get a home and a runtime folder of their
# own, removed with $dir; the test makes its own as well.
mkdir -m 700 "$dir/home" "$dir/runtime"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/runtime"
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
test=""
cleanup() {
  [ -n "$test" ] && kill "$test" 2>/dev/null
  stop_display
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 143" INT TERM HUP
start_display "$dir" || exit 1
# In the background, so that a signal to this script ends the test too.
QT_QPA_PLATFORM=xcb SIM_XVFB_WINDOWS=1 "$@" &
test=$!
wait "$test"
code=$?
test=""
exit "$code"

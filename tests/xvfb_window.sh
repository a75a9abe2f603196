#!/bin/sh
# Runs a window test on an X server of its own with a window manager, so that
# real key events sent with xdotool reach real, managed windows.
# Exit code 77 (a skip) when a tool is missing.
set -u
for tool in Xvfb openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing (scripts/deps.sh installs it)" >&2
    exit 77
  fi
done
dir=$(mktemp -d)
# The server and the window manager get a home and a runtime folder of their
# own, removed with $dir; the test makes its own as well.
mkdir -m 700 "$dir/home" "$dir/runtime"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/runtime"
export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
xvfb=""
wm=""
test=""
cleanup() {
  [ -n "$test" ] && kill "$test" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 143" INT TERM HUP
# Xvfb picks a free display and writes its number once it accepts clients;
# the manager is up once it has claimed the root window. With many servers
# starting at once a server can lose its display to another just after
# naming it, so a start that the manager cannot reach is tried again.
start_display() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 "${SIM_XVFB_SCREEN:-1920x1200x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  tries=0
  while [ ! -s "$dir/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -n 1 "$dir/display")"
  export DISPLAY
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  wm=$!
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$wm" 2>/dev/null; then
      echo "openbox did not start:" >&2
      cat "$dir/openbox.log" >&2
      return 1
    fi
    sleep 0.05
  done
}
attempt=0
until start_display; do
  attempt=$((attempt + 1))
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  wm=""
  xvfb=""
  if [ "$attempt" -ge 3 ]; then
    exit 1
  fi
  echo "starting the display again" >&2
done
# In the background, so that a signal to this script ends the test too.
QT_QPA_PLATFORM=xcb SIM_XVFB_WINDOWS=1 "$@" &
test=$!
wait "$test"
code=$?
test=""
exit "$code"

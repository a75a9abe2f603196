# shellcheck shell=sh
# Sourced by the scripts that run a program's window: an X server of their own
# (Xvfb) with openbox, so that real events reach real, managed windows.
#   need_tools TOOL...   exits 77 (a skip) when one is missing
#   start_display DIR    starts both, their logs in DIR, and exports DISPLAY;
#                        $xvfb and $wm are their process ids
#   stop_display         ends both
# The screen is SIM_XVFB_SCREEN (1920x1200x24 unless set).

need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is missing (scripts/deps.sh installs it)" >&2
      exit 77
    fi
  done
}

xvfb=""
wm=""

stop_display() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$wm$xvfb" ] && wait ${wm:+"$wm"} ${xvfb:+"$xvfb"} 2>/dev/null
  wm=""
  xvfb=""
}

# Waits until COMMAND succeeds while PID lives, up to 20 seconds; otherwise
# shows NAME's LOG and fails.
await_start() {
  pid=$1 name=$2 log=$3
  shift 3
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$name did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.05
  done
}

manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# Xvfb picks a free display and writes its number once it accepts clients;
# the manager is up once it has claimed the root window.
start_display_once() {
  : >"$1/display"
  Xvfb -displayfd 3 -screen 0 "${SIM_XVFB_SCREEN:-1920x1200x24}" -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
  xvfb=$!
  await_start "$xvfb" Xvfb "$1/xvfb.log" test -s "$1/display" || return 1
  DISPLAY=":$(head -n 1 "$1/display")"
  export DISPLAY
  openbox --sm-disable >"$1/openbox.log" 2>&1 &
  wm=$!
  await_start "$wm" openbox "$1/openbox.log" manager_running
}

# With many servers starting at once a server can lose its display to another
# just after naming it, so a start that the manager cannot reach is tried
# again, three times in all.
start_display() {
  attempt=1
  until start_display_once "$1"; do
    stop_display
    [ "$attempt" -ge 3 ] && return 1
    attempt=$((attempt + 1))
    echo "starting the display again" >&2
  done
}

#!/bin/sh
# Runs PROGRAM on the display xvfb_window.sh made and checks that its first
# window, with the window manager's frame, lies inside the screen: at a
# scale factor of 2 on 1920x1080 the window was once 2008 pixels wide.
# Usage: SIM_XVFB_SCREEN=1920x1080x24 xvfb_window.sh screen_fit_check.sh PROGRAM SCALE
set -u
program=$1
scale=$2
QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb "$program" &
pid=$!
trap 'kill $pid 2>/dev/null; wait 2>/dev/null' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
if [ -z "$window" ]; then
  echo "no window of $program" >&2
  exit 1
fi
# The window manager places the frame, then the place stays.
sleep 1
screen=$(xdotool getdisplaygeometry)
screen_w=${screen% *}
screen_h=${screen#* }
eval "$(xdotool getwindowgeometry --shell "$window")"
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
set -- $extents
left=${1:-0} right=${2:-0} top=${3:-0} bottom=${4:-0}
x0=$((X - left)) y0=$((Y - top)) x1=$((X + WIDTH + right)) y1=$((Y + HEIGHT + bottom))
echo "$program at scale $scale: frame $x0,$y0 to $x1,$y1 on a screen of ${screen_w}x$screen_h"
if [ "$x0" -lt 0 ] || [ "$y0" -lt 0 ] || [ "$x1" -gt "$screen_w" ] || [ "$y1" -gt "$screen_h" ]; then
  echo "the window does not fit the screen" >&2
  exit 1
fi

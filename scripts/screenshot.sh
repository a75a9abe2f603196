#!/usr/bin/env bash
# Starts a program's window without a display and saves a PNG of it.
#   scripts/screenshot.sh PROGRAM OUT.png [COMMANDS] [-- PROGRAM ARGS...]
# PROGRAM is Quillet0.2b, Dunmere or a path to an executable. COMMANDS is a
# comma-separated list of command ids run before the grab; the programs'
# own dialogs are confirmed with their default button, file and print
# dialogs cancelled. By default Quillet0.2b runs its sample test (32780) and
# Dunmere generates a sample (32772); "none" runs nothing. The window is
# started with --screenshot OUT.png [--commands IDS] (see PROGRAM --help).
# Uses Xvfb with openbox when installed (scripts/deps.sh), else Qt's offscreen
# platform.
# The View options toggle by their ids, 32910 (Show 95% Band) and 32911
# (Keep Previous Curve); each screenshot starts with both off.
# Example: scripts/screenshot.sh Quillet0.2b quillet.png 32780 -- --seed 1
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ $# -lt 2 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
program="$1"
out="$2"
shift 2
commands=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  commands="$1"
  shift
fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  shift
fi

if [ -x "$program" ]; then
  exe="$program"
else
  exe="${BUILD_DIR:-$root/build}/shell/$program"
fi
if [ ! -x "$exe" ]; then
  echo "screenshot.sh: no executable $exe (build first: scripts/build.sh)" >&2
  exit 1
fi

if [ -z "$commands" ]; then
  case "$(basename "$exe")" in
    Quillet0.2b) commands=32780 ;;
    Dunmere) commands=32772 ;;
  esac
fi
[ "$commands" = "none" ] && commands=""

# A private settings folder: every screenshot starts from the default View
# options and recent files, and toggling them leaves the user's own alone.
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
export XDG_RUNTIME_DIR="$config/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out"
shot=(--screenshot "$out")
[ -n "$commands" ] && shot+=(--commands "$commands")

# With openbox (and xprop to wait for it) the window manager places and sizes
# the window from its hints, as a desktop does.
# shellcheck disable=SC2016  # expanded by the shell inside xvfb-run
in_desktop='
  if command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1; then
    openbox --sm-disable --config-file "$SIM_OPENBOX_RC" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
  fi
  status=0
  "$@" || status=$?
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  exit "$status"'
export SIM_OPENBOX_RC="$root/tests/openbox_rc.xml"

if command -v xvfb-run >/dev/null 2>&1; then
  timeout 300 xvfb-run -a -s "-screen 0 1920x1280x24" \
    sh -c "$in_desktop" sh env QT_QPA_PLATFORM=xcb "$exe" "${shot[@]}" "$@"
else
  echo "screenshot.sh: xvfb-run not found, using the offscreen platform" >&2
  QT_QPA_PLATFORM=offscreen timeout 300 "$exe" "${shot[@]}" "$@"
fi

if [ ! -s "$out" ]; then
  echo "screenshot.sh: no screenshot was written" >&2
  exit 1
fi
# The README's pictures stay small; the image is the same pixel for pixel.
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o2 -strip all "$out"
fi
echo "$out"

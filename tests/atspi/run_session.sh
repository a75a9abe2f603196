#!/bin/sh
# Runs a program's window where a screen reader would see it, and a Python
# client of the accessibility bus against it:
#   run_session.sh CLIENT.py PROGRAM [ARG...]
# An X server of its own (Xvfb) with openbox, a private D-Bus session bus,
# the AT-SPI bus and registry on it, and Qt's accessibility bridge on; the
# program and the client get a private HOME, XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR, removed afterwards. The client (python3 with pyatspi)
# finds the program by its name, checks what it must and exits 0 or 1; its
# exit code is this script's. Exit code 77 (a skip) when a tool is missing.
#
# SETUP, when set, is a shell command run before the program starts (with
# HOME and the other folders set), e.g. to save an experiment file it opens;
# "{HOME}" in SETUP or an ARG stands for that HOME.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 CLIENT.py PROGRAM [ARG...]" >&2
  exit 2
fi
client=$1
shift
bus_launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && bus_launcher=$candidate && break
done
if [ -z "$bus_launcher" ]; then
  echo "at-spi-bus-launcher is missing (scripts/deps.sh installs at-spi2-core)" >&2
  exit 77
fi
# shellcheck source=tests/x_display.sh
. "$(dirname "$0")/../x_display.sh"
need_tools Xvfb openbox xdotool xprop dbus-run-session /usr/bin/python3
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "python3-pyatspi is missing (scripts/deps.sh installs it)" >&2
  exit 77
fi

dir=$(mktemp -d)
cleanup() {
  stop_display
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 143" INT TERM HUP

mkdir -p "$dir/home" "$dir/config" "$dir/runtime"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

start_display "$dir" || exit 1

# Everything that needs the session bus runs inside it and ends with it.
cat >"$dir/inside.sh" <<'INSIDE'
#!/bin/sh
set -u
bus_launcher=$1 client=$2 dir=$3
shift 3
"$bus_launcher" --launch-immediately >"$dir/bus.log" 2>&1 &
launcher=$!
if [ -n "${SETUP:-}" ]; then
  setup=$(printf '%s' "$SETUP" | sed "s|{HOME}|$HOME|g")
  sh -c "$setup" || { echo "the setup failed: $setup" >&2; exit 1; }
fi
for arg in "$@"; do
  shift
  set -- "$@" "$(printf '%s' "$arg" | sed "s|{HOME}|$HOME|g")"
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb "$@" >"$dir/program.log" 2>&1 &
program=$!
/usr/bin/python3 "$client" "$(basename "$1")"
code=$?
kill "$program" 2>/dev/null
kill "$launcher" 2>/dev/null
wait 2>/dev/null
if [ $code -ne 0 ]; then
  echo "--- the program said:" >&2
  cat "$dir/program.log" >&2
fi
exit $code
INSIDE
dbus-run-session -- sh "$dir/inside.sh" "$bus_launcher" "$client" "$dir" "$@"

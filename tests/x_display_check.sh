#!/bin/sh
# The scripts that run windows start their display again when the first one
# is lost to a server started beside it, and give up after the third: an Xvfb
# put first on PATH names a display no server serves for the first LOST
# starts, then hands over to the real one.
#   x_display_check.sh TESTS_DIR
# Exit code 77 (a skip) when a tool is missing.
set -u
tests=$1
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/deps.sh installs it)" >&2; exit 77; }
done
real_xvfb=$(command -v Xvfb)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trap "exit 143" INT TERM HUP
mkdir "$dir/bin"
cat >"$dir/bin/Xvfb" <<FAKE
#!/bin/sh
echo x >>"$dir/starts"
if [ "\$(wc -l <"$dir/starts")" -le "\$LOST" ]; then
  echo 64999 >&3
  exec sleep 60
fi
exec "$real_xvfb" "\$@"
FAKE
chmod +x "$dir/bin/Xvfb"
cat >"$dir/client.py" <<'CLIENT'
import subprocess, sys
sys.exit(subprocess.call(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], stdout=subprocess.DEVNULL))
CLIENT

failures=0
# name | starts lost | the code expected | starts expected | command
check() {
  name=$1 lost=$2 code=$3 starts=$4
  shift 4
  : >"$dir/starts"
  LOST=$lost PATH="$dir/bin:$PATH" "$@" >"$dir/out" 2>&1 </dev/null
  got=$?
  made=$(wc -l <"$dir/starts")
  if [ "$got" -ne "$code" ] || [ "$made" -ne "$starts" ]; then
    echo "FAIL $name: exit $got after $made starts, expected exit $code after $starts; it said:" >&2
    cat "$dir/out" >&2
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}
reached='xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
check "window test, display up at once" 0 0 1 "$tests/xvfb_window.sh" sh -c "$reached"
check "window test, first display lost" 1 0 2 "$tests/xvfb_window.sh" sh -c "$reached"
check "window test, two displays lost" 2 0 3 "$tests/xvfb_window.sh" sh -c "$reached"
check "window test, every display lost" 3 1 3 "$tests/xvfb_window.sh" sh -c "$reached"
if command -v dbus-run-session >/dev/null 2>&1 && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  check "session, first display lost" 1 0 2 "$tests/atspi/run_session.sh" "$dir/client.py" sleep 60
  check "session, every display lost" 3 1 3 "$tests/atspi/run_session.sh" "$dir/client.py" sleep 60
fi
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Installs the package with apt (which resolves its dependencies), checks
# that /usr/bin/tilewave-capture draws what the build draws and that
# /usr/bin/tilewave opens under a virtual X server and ends on a key, that
# xscreensaver runs the screensaver from /usr/libexec/xscreensaver by its
# name alone, and removes the package again, also when a check fails. For throwaway
# machines: deb_test.sh runs it only when CI=true.
# usage: installed_package_test.sh DEB TILEWAVE_CAPTURE OUTPUT_DIR
set -u
deb=$(realpath "$1")
capture=$2
out=$3
mkdir -p "$out"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
apt() { env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null >>"$out/apt.log" 2>&1; }

if ! apt install -y "$deb"; then
    cat "$out/apt.log"
    echo "FAILED: apt-get install $deb"
    exit 1
fi
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
cleanup() {
    stop_virtual_x
    if ! apt remove -y tilewave; then
        cat "$out/apt.log"
        echo "FAILED: apt-get remove tilewave"
        exit 1
    fi
}
trap cleanup EXIT
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' tilewave)"

/usr/bin/tilewave-capture --frame 2000 -o "$out/installed.png" &&
    "$capture" --frame 2000 -o "$out/built.png" &&
    cmp "$out/installed.png" "$out/built.png" ||
    fail "/usr/bin/tilewave-capture --frame 2000 differs from the build's"

start_virtual_x 640 480 "$out" wm
env --default-signal=INT /usr/bin/tilewave >"$out/tilewave.out" 2>"$out/tilewave.err" &
pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    fail "no tilewave window within 10 s: $(cat "$out/tilewave.err")"
    kill "$pid" 2>/dev/null
else
    sleep 0.5
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key q
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "/usr/bin/tilewave still runs 10 s after a key"
        kill "$pid"
    fi
fi
wait "$pid"
status=$?
[ -n "$window" ] && [ "$status" -ne 0 ] &&
    fail "/usr/bin/tilewave ended with status $status: $(cat "$out/tilewave.err")"
stop_virtual_x

# The screensaver added to ~/.xscreensaver as the README says, under the daemon.
"$(dirname "$0")/../e2e/screensaver_daemon.sh" --installed \
    "$(dirname "$capture")/tests/tilewave_match_screenshot" "$out/daemon"
case $? in
    0) ;;
    77) echo "skipped: the screensaver under xscreensaver (not installed)" ;;
    *) fail "the installed screensaver under xscreensaver" ;;
esac
[ "$failed" -eq 0 ] && echo "installed package test passed"
exit "$failed"

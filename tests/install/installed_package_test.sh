#!/usr/bin/env bash
# Installs the package with apt (which resolves its dependencies), checks
# that /usr/bin/tilewave-capture draws what the build draws and that
# /usr/bin/tilewave opens under a virtual X server and ends on a key, that
# xscreensaver runs the screensaver from /usr/libexec/xscreensaver by its
# name alone, and removes the package again, also when a check fails. For throwaway
# machines: deb_test.sh runs it only when CI=true.
# usage: installed_package_test.sh DEB TILEWAVE_CAPTURE OUTPUT_DIR [EMULATOR]
# EMULATOR runs the programs of a package of another architecture (for
# arm64: qemu-aarch64, with the arm64 libraries apt installs beside this
# machine's).
set -u
deb=$(realpath "$1")
capture=$2
out=$3
emulator=${4:-}
mkdir -p "$out"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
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

$emulator /usr/bin/tilewave-capture --frame 2000 -o "$out/installed.png" &&
    "$capture" --frame 2000 -o "$out/built.png" &&
    cmp "$out/installed.png" "$out/built.png" ||
    fail "/usr/bin/tilewave-capture --frame 2000 differs from the build's"

start_virtual_x 640 480 "$out" wm
env --default-signal=INT $emulator /usr/bin/tilewave >"$out/tilewave.out" 2>"$out/tilewave.err" &
pid=$!
# Ready for a key once the picture shows and the window has the focus.
if ! wait_window 10; then
    fail "no tilewave window within $(limit 10) s: $(cat "$out/tilewave.err")"
    signal_children "$pid"
    wait "$pid"
else
    poll 10 screen_lit
    focus
    xdotool key q
    # shellcheck disable=SC2154 # wait_exit (checks.sh) sets status
    if ! wait_exit 10; then
        fail "/usr/bin/tilewave still runs $(limit 10) s after a key"
    elif [ "$status" -ne 0 ]; then
        fail "/usr/bin/tilewave ended with status $status: $(cat "$out/tilewave.err")"
    fi
fi
stop_virtual_x

# The screensaver added to ~/.xscreensaver as the README says, under the
# daemon (a native package: the daemon runs the hack itself).
if [ -z "$emulator" ]; then
    "$(dirname "$0")/../e2e/screensaver_daemon.sh" --installed \
        "$(dirname "$capture")/tests/tilewave_match_screenshot" "$out/daemon"
    case $? in
        0) ;;
        77) echo "skipped: the screensaver under xscreensaver (not installed)" ;;
        *) fail "the installed screensaver under xscreensaver" ;;
    esac
fi
summary "installed package test"

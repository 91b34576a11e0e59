#!/usr/bin/env bash
# Runs the real program in a window under a virtual X server with a window
# manager, keeps a screenshot once the tile frames show and ends it with
# SIGINT.
# usage: window_smoke.sh TILEWAVE OUTPUT_DIR
set -u
program=$1
out=$2
for tool in Xvfb openbox wmctrl import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
# shellcheck source=lib/checks.sh
. "$(dirname "$0")/lib/checks.sh"
# shellcheck source=lib/virtual_x.sh
. "$(dirname "$0")/lib/virtual_x.sh"
trap stop_virtual_x EXIT
start_virtual_x 1024 768 "$out" wm

# A background job of a script starts with SIGINT ignored: restore it.
env --default-signal=INT "$program" >"$out/stdout" 2>"$out/stderr" &
pid=$!
# The tile frames (index 255) show as pure white somewhere on the screen.
white=0
many_white() { awk -v w="$white" 'BEGIN { exit !(w > 10000) }'; }
frames_shown() {
    import -window root "$out/screenshot.png"
    white=$(convert "$out/screenshot.png" -fill black +opaque white -format '%[fx:mean*w*h]' info:)
    many_white
}
poll 10 eval 'frames_shown || gone "$pid"'
if many_white; then
    pass "tile frames on the screen: $white white pixels"
else
    fail "no tile frames on the screen: $white white pixels"
fi
kill -INT "$pid"
if wait_exit 3 && [ "$status" = 0 ]; then
    pass "SIGINT ends it with status 0"
else
    fail "tilewave ended with status $status after SIGINT: $(cat "$out/stderr")"
fi
summary "window smoke test"

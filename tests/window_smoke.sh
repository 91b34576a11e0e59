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
# shellcheck source=lib/virtual_x.sh
. "$(dirname "$0")/lib/virtual_x.sh"
trap stop_virtual_x EXIT
start_virtual_x 1024 768 "$out" wm

# A background job of a script starts with SIGINT ignored: restore it.
env --default-signal=INT "$program" >"$out/stdout" 2>"$out/stderr" &
pid=$!
# The tile frames (index 255) show as pure white somewhere on the screen:
# polled for up to 10 s.
white=0
for _ in $(seq 200); do
    import -window root "$out/screenshot.png"
    white=$(convert "$out/screenshot.png" -fill black +opaque white -format '%[fx:mean*w*h]' info:)
    awk -v w="$white" 'BEGIN { exit !(w > 10000) }' && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
echo "white pixels in the screenshot: $white"
kill -INT "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "tilewave ended with status $status after SIGINT"; cat "$out/stderr"; exit 1
fi
awk -v w="$white" 'BEGIN { exit !(w > 10000) }' || { echo "no tile frames on the screen"; exit 1; }
echo "window smoke test passed"

#!/usr/bin/env bash
# Runs the real program in a window under a virtual X server with a window
# manager, ends it with SIGINT after two seconds and keeps a screenshot.
# usage: window_smoke.sh TILEWAVE OUTPUT_DIR
set -u
program=$1
out=$2
for tool in Xvfb openbox import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/displayfd" 2>"$out/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$out/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$out/displayfd")"
openbox_pid=
cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 &
openbox_pid=$!
sleep 0.5

# A background job of a script starts with SIGINT ignored: restore it.
env --default-signal=INT "$program" >"$out/stdout" 2>"$out/stderr" &
pid=$!
sleep 2
import -window root "$out/screenshot.png"
kill -INT "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "tilewave ended with status $status after SIGINT"; cat "$out/stderr"; exit 1
fi
# The tile frames (index 255) show as pure white somewhere on the screen.
white=$(convert "$out/screenshot.png" -fill black +opaque white -format '%[fx:mean*w*h]' info:)
echo "white pixels in the screenshot: $white"
awk -v w="$white" 'BEGIN { exit !(w > 10000) }' || { echo "no tile frames on the screen"; exit 1; }
echo "window smoke test passed"

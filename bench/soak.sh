#!/usr/bin/env bash
# Soak: the driver for 17,100,000 frames on the headless backend with no
# pacing, past the standstill of time at 262144. Reports the wall time, the
# resident memory early in the run and at its end (they must agree), and the
# time the last frame shows.
# usage: bench/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tilewave-soak >/dev/null
"$build/bench/tilewave-soak" "${1:-17100000}" >"$build/soak.out" &
pid=$!
# Empty once the run has ended (a short run can end within the first second).
rss() { awk '/^(VmRSS|VmHWM)/ { printf "%s %s kB  ", $1, $2 }' "/proc/$pid/status" 2>/dev/null || true; }
sleep 1
early=$(rss)
last=$early
while kill -0 "$pid" 2>/dev/null; do
    now=$(rss)
    [ -n "$now" ] && last=$now
    sleep 1
done
status=0
wait "$pid" || status=$?
echo "resident after 1 s:   ${early:-(the run ended within 1 s)}"
echo "resident at the end:  ${last:-(the run ended within 1 s)}"
cat "$build/soak.out"
exit $status

#!/usr/bin/env bash
# What presenting the picture costs at a large size against writing it once:
# tilewave fullscreen on a virtual X server of WIDTH x HEIGHT (the CPU
# scaler into the window surface, as where there is no GPU), against
# tilewave-write-once (a memset of the 4:3 picture, 2880 x 2160 on a
# 3840 x 2160 screen, once a refresh), in turns, REPEATS times each, for
# SECONDS each. Reports the program's own CPU seconds per wall second of
# each run (the X server's are not counted) and the ratio of the medians.
# Builds its own copy in build-bench/.
# usage: bench/scaler_cost.sh [SECONDS [REPEATS [WIDTH HEIGHT]]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
repeats=${2:-3}
width=${3:-3840}
height=${4:-2160}
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILEWAVE_RECORD_PRESENTS=ON \
      -DTILEWAVE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tilewave tilewave-write-once >/dev/null

# The picture: the largest 4:3 box of the screen.
picture_w=$width
picture_h=$((width * 3 / 4))
if [ "$picture_h" -gt "$height" ]; then
    picture_h=$height
    picture_w=$((height * 4 / 3))
fi

. tests/lib/virtual_x.sh
logs=$(mktemp -d)
trap 'stop_virtual_x; rm -rf "$logs"' EXIT
start_virtual_x "$width" "$height" "$logs" wm

# run NAME COMMAND...: CPU seconds per wall second of COMMAND, ended by
# SIGINT after $seconds, appended to $logs/NAME.
run() {
    local name=$1 log=$logs/time.log
    shift
    env --default-signal=INT /usr/bin/time -f "rusage %U %S %e" "$@" 2>"$log" &
    local pid=$!
    sleep "$seconds"
    pkill -INT -P "$pid" 2>/dev/null || true
    wait "$pid" || true
    awk '/^rusage/ { printf "%.6f\n", ($2 + $3) / $4 }' "$log" >>"$logs/$name"
    if grep -q '^presents' "$log"; then
        awk '/^presents/ { printf "%.3f\n", 1e6 / $4 }' "$log" >>"$logs/$name.hz"
    fi
}

for _ in $(seq "$repeats"); do
    run tilewave "$build/tilewave"
    run write_once "$build/bench/tilewave-write-once" "$picture_w" "$picture_h"
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "screen ${width}x${height}, picture ${picture_w}x${picture_h}, $repeats runs of $seconds s each"
echo "tilewave    cpu_per_wall $(median "$logs/tilewave") (runs: $(paste -sd' ' "$logs/tilewave"))  mean_hz $(median "$logs/tilewave.hz")"
echo "write_once  cpu_per_wall $(median "$logs/write_once") (runs: $(paste -sd' ' "$logs/write_once"))"
awk -v a="$(median "$logs/tilewave")" -v b="$(median "$logs/write_once")" \
    'BEGIN { printf "tilewave / write once, cpu per wall: %.3f\n", a / b }'

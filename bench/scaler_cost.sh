#!/usr/bin/env bash
# What presenting the picture costs at a large size against writing it once:
# tilewave fullscreen on a virtual X server of WIDTH x HEIGHT (the CPU
# scaler into the window surface, as where there is no GPU), against
# tilewave-write-once (a memset of the 4:3 picture, 2880 x 2160 on a
# 3840 x 2160 screen, once a refresh, shown to no one), in turns, REPEATS
# times each. Each run is measured for SECONDS from a second after tilewave's
# window is up (after a second of the write-once program): the program's
# CPU seconds per wall second alone, and with the X server's (which shows
# tilewave's picture and idles beside the write-once program). Reports the
# medians of the runs, each run, the frames a second, and the ratios of the
# medians, a second and per frame shown (a loaded machine can hold tilewave
# below the refresh rate). Builds its own copy in build-bench/.
# usage: bench/scaler_cost.sh [SECONDS [REPEATS [WIDTH HEIGHT]]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
repeats=${2:-3}
width=${3:-3840}
height=${4:-2160}
# shellcheck source=lib/bench_build.sh
. bench/lib/bench_build.sh
bench_build tilewave tilewave-write-once

# The picture: the largest 4:3 box of the screen.
picture_w=$width
picture_h=$((width * 3 / 4))
if [ "$picture_h" -gt "$height" ]; then
    picture_h=$height
    picture_w=$((height * 4 / 3))
fi

. tests/lib/virtual_x.sh
. bench/lib/cpu_cost.sh
logs=$(mktemp -d)
trap 'stop_virtual_x; rm -rf "$logs"' EXIT
start_virtual_x "$width" "$height" "$logs" wm

for _ in $(seq "$repeats"); do
    cost_measure tilewave "$seconds" "$logs" tilewave "$build/tilewave"
    cost_measure write_once "$seconds" "$logs" - "$build/bench/tilewave-write-once" "$picture_w" "$picture_h"
done

echo "screen ${width}x${height}, picture ${picture_w}x${picture_h}, $repeats runs of $seconds s each from ${WARMUP:-1} s after the window is up; load $(cut -d' ' -f1-3 /proc/loadavg)"
cost_report tilewave "$logs"
cost_report write_once "$logs"
cost_ratio tilewave write_once "$logs"

#!/usr/bin/env bash
# What the running effect costs beyond presenting: tilewave fullscreen under
# a virtual X server at 1024 x 768 against tilewave-constant-image
# (tilewave's own SDL backend presenting one constant image, no effect), in
# turns, REPEATS times each. Each run is measured for SECONDS from a second
# after its window is up: the program's CPU seconds per wall second, and
# the X server's beside them. Reports the medians, the peak resident memory,
# the frames a second and tilewave's worst presentation interval, and the
# ratios, a second and per frame shown: what tilewave costs beyond its
# constant image is the effect's own work. Against an SDL
# program of the ordinary kind: bench/plain_sdl_cost.sh. Builds its own
# copy with presentation logging in build-bench/.
# usage: bench/running_cost.sh [SECONDS [REPEATS]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
repeats=${2:-3}
# shellcheck source=lib/bench_build.sh
. bench/lib/bench_build.sh
bench_build tilewave tilewave-constant-image

. tests/lib/virtual_x.sh
. bench/lib/cpu_cost.sh
logs=$(mktemp -d)
trap 'stop_virtual_x; rm -rf "$logs"' EXIT
start_virtual_x 1024 768 "$logs" wm

for _ in $(seq "$repeats"); do
    cost_measure tilewave "$seconds" "$logs" tilewave "$build/tilewave"
    awk '/^presents/ { printf "%.3f\n", $6 / 1000 }' "$logs/tilewave.err" >>"$logs/worst"
    cost_measure constant_image "$seconds" "$logs" tilewave "$build/bench/tilewave-constant-image"
done

echo "screen 1024x768, $repeats runs of $seconds s each from ${WARMUP:-1} s after the window is up; load $(cut -d' ' -f1-3 /proc/loadavg)"
cost_report tilewave "$logs"
echo "tilewave presents: worst_interval_ms $(sort -g "$logs/worst" | tail -n 1)"
cost_report constant_image "$logs"
cost_ratio tilewave constant_image "$logs"

#!/usr/bin/env bash
# What tilewave costs against an SDL program of the ordinary kind:
# tilewave fullscreen (the effect, presented as tilewave presents it) and
# plain-sdl-texture (a 320 x 200 streaming texture, one copy into it each
# refresh, drawn by SDL's default renderer; bench/plain_sdl_texture.cpp),
# each on a virtual X server of every SIZE given, in turns, REPEATS times
# each. Each run is measured for SECONDS from a second after its window is
# up: the program's CPU seconds per wall second alone, and with the X
# server's. Reports the medians, the renderer each program presents with,
# their frames a second, and the ratios of the medians, a second and per
# frame shown (a program that falls behind the refresh does less work a
# second). Builds its own copy in build-bench/.
# usage: bench/plain_sdl_cost.sh [SECONDS [REPEATS [SIZE...]]]
#   SIZE is WIDTHxHEIGHT (default 1024x768 1920x1080 3840x2160)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
repeats=${2:-3}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)
# shellcheck source=lib/bench_build.sh
. bench/lib/bench_build.sh
bench_build tilewave plain-sdl-texture

. tests/lib/virtual_x.sh
. bench/lib/cpu_cost.sh
logs=$(mktemp -d)
trap 'stop_virtual_x; rm -rf "$logs"' EXIT

echo "$repeats runs of $seconds s each from ${WARMUP:-1} s after the window is up; load at the start $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
    here=$logs/$size
    mkdir -p "$here"
    start_virtual_x "${size%x*}" "${size#*x}" "$here" wm
    for _ in $(seq "$repeats"); do
        cost_measure tilewave "$seconds" "$here" tilewave \
            env TILEWAVE_DEBUG_PRESENTATION=1 "$build/tilewave"
        cost_measure plain_sdl "$seconds" "$here" plain-sdl-texture "$build/bench/plain-sdl-texture"
    done
    stop_virtual_x
    echo "screen $size"
    cost_report tilewave "$here"
    echo "  presents through: $(sed -n 's/^tilewave: presentation: //p' "$here/tilewave.err" | head -n 1)"
    cost_report plain_sdl "$here"
    echo "  presents through: $(sed -n 's/^renderer //p' "$here/plain_sdl.err" | head -n 1) renderer"
    cost_ratio tilewave plain_sdl "$here"
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"

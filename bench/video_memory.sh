#!/usr/bin/env bash
# Peak resident memory of MP4 and WebM, through /usr/bin/time -v, at the
# default size (1440 x 1080, at most 700 MB) and at 7680 x 4320 (at most
# 2 GiB, 2147 MB), on every core of the machine and on two (taskset -c 0,1):
# the encoders' threads and look-ahead are bounded, so the peak does not grow
# with the number of cores. FRAMES effect frames (default 120: the peak comes
# within the first frames); SIZES the sizes.
# usage: [FRAMES=120] [SIZES="1440x1080 7680x4320"] bench/video_memory.sh [CAPTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
capture=${1:-build/tilewave-capture}
frames=${FRAMES:-120}
sizes=${SIZES:-1440x1080 7680x4320}
[ -x "$capture" ] || { echo "video_memory.sh: no $capture: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in $sizes; do
    bound=$([ "$size" = 1440x1080 ] && echo 700 || echo 2147)
    for format in mp4 webm; do
        for cores in all 2; do
            pin=()
            [ "$cores" = 2 ] && pin=(taskset -c "0,1")
            "${pin[@]}" /usr/bin/time -v -o "$work/time" \
                "$capture" --count "$frames" --size "$size" -o "$work/clip.$format"
            kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
            wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
            shown=$([ "$cores" = all ] && echo "$(nproc) cores" || echo "2 cores")
            printf "%-5s %-10s %-9s peak %6.0f MB (at most %d)  wall %s\n" \
                   "$format" "$size" "$shown" "$(echo "$kb * 1024 / 1000000" | bc -l)" "$bound" "$wall"
        done
    done
done

#!/usr/bin/env bash
# Peak resident memory of every video format, through /usr/bin/time -v: MP4
# (H.264), MP4 with AV1, WebM (VP9) and MKV (FFV1), at the default size
# (1440 x 1080, at most 700 MB) and at 7680 x 4320 (at most 2 GiB, 2147 MB),
# on every core of the process's affinity and on two (taskset -c 0,1): the
# encoders' threads and look-ahead are bounded, so the peak does not grow
# with the number of cores. Beside the WebM and the MKV, the ffmpeg command's
# peak for the same VP9 or FFV1 encode (the same settings, size and frames,
# from its own test picture) in the same run, and the ratio (at most 1.1):
# the encoder's own floor.
# FRAMES effect frames (default 120: the peak comes within the first frames;
# the WebM at 1440 x 1080 at least 421, three 2-second chunks, so that its
# three encoders all run at once); SIZES the sizes; FORMATS the formats (mp4
# av1 webm mkv). The ffmpeg command encodes the WebM in one piece: the
# ratio's bound is for 7680 x 4320, where tilewave-capture uses one encoder
# too.
# usage: [FRAMES=120] [SIZES="1440x1080 7680x4320"] [FORMATS=...] bench/video_memory.sh [CAPTURE]
set -euo pipefail
cd "$(dirname "$0")/.."
capture=${1:-build/tilewave-capture}
frames=${FRAMES:-120}
sizes=${SIZES:-1440x1080 7680x4320}
formats=${FORMATS:-mp4 av1 webm mkv}
[ -x "$capture" ] || { echo "video_memory.sh: no $capture: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_mb() { # the peak of the last run, in MB
    echo "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time") * 1024 / 1000000" | bc -l
}

# The WebM's video frames for COUNT effect frames, at 60 frames a second.
video_frames() { echo "($1 * 60 / 70.086 + 0.5) / 1" | bc; }
for size in $sizes; do
    bound=$([ "$size" = 1440x1080 ] && echo 700 || echo 2147)
    for format in $formats; do
        for cores in all 2; do
            pin=()
            [ "$cores" = 2 ] && pin=(taskset -c "0,1")
            args=(-o "$work/clip.$format")
            [ "$format" = av1 ] && args=(--codec av1 -o "$work/clip.mp4")
            count=$frames
            [ "$format" = webm ] && [ "$size" = 1440x1080 ] && [ "$count" -lt 421 ] && count=421
            "${pin[@]}" /usr/bin/time -v -o "$work/time" \
                "$capture" --count "$count" --size "$size" "${args[@]}"
            peak=$(peak_mb)
            wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
            shown=$([ "$cores" = all ] && echo "$(nproc) cores" || echo "2 cores")
            printf "%-5s %-10s %-9s peak %6.0f MB (at most %d)  wall %s\n" \
                   "$format" "$size" "$shown" "$peak" "$bound" "$wall"
            encode=()
            case $format in
                webm) encode=(-f lavfi -i "testsrc2=s=$size:r=60" -frames:v "$(video_frames "$count")"
                              -pix_fmt yuv420p -c:v libvpx-vp9 -crf 33 -b:v 0 -deadline good
                              -cpu-used 4 -row-mt 1 -tile-columns 6 -lag-in-frames 0 -g 120) ;;
                # The MKV's frames are the effect's, at its 70.086 frames a second.
                mkv) encode=(-f lavfi -i "testsrc2=s=$size:r=70.086" -frames:v "$count"
                             -pix_fmt gray8 -c:v ffv1 -level 3 -slices 16 -g 1) ;;
            esac
            if [ ${#encode[@]} -gt 0 ] && command -v ffmpeg >/dev/null; then
                "${pin[@]}" /usr/bin/time -v -o "$work/time" ffmpeg -v error -y \
                    "${encode[@]}" "$work/ffmpeg.$format"
                note="at most 1.1"
                [ "$count" != "$frames" ] && note="its encoders at once against one"
                printf "%-5s %-10s %-9s ffmpeg peak %6.0f MB; tilewave-capture / ffmpeg %.2f (%s)\n" \
                       "$format" "$size" "$shown" "$(peak_mb)" "$(echo "$peak / $(peak_mb)" | bc -l)" "$note"
            fi
        done
    done
done

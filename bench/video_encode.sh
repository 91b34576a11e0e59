#!/usr/bin/env bash
# The video encoders on the default clip, 700 effect frames (FRAMES) at
# 1440 x 1080, REPEATS times interleaved (default 5); medians of wall and CPU
# seconds (user + system, every process of a pipe included).
#
# 1. Encoding straight to MP4 against piping the same pictures through the
#    ffmpeg command, both at 70.086 frames a second with the same x264
#    settings (veryfast, crf 16, yuv420p, the threads tilewave-capture gives
#    it: one and a half a core of the process's affinity, at most 16) and the
#    same scaler (tilewave-capture's: the pipe carries its lossless MKV at
#    1440 x 1080): the ratio direct / pipe, the frames a second, and both
#    clips' luma PSNR against that one MKV.
# 2. The default MP4 against the default WebM and the AV1 MP4 (all 60 frames
#    a second): their bytes, their luma PSNR against the lossless MKV of the
#    same size and rate (the mean squared error of every frame, through
#    ffmpeg's psnr filter, decoding AV1 with libdav1d), and their wall time in
#    the same run, with the bounds each keeps: the WebM at most 0.85 x the
#    MP4's bytes and 4 x its wall time, the AV1 at most 0.55 x its bytes and
#    2 x its wall time, both at least its PSNR.
# The ffmpeg command is needed here only.
# usage: [FRAMES=700] bench/video_encode.sh [REPEATS] [CAPTURE]
# Run under taskset -c 0,1 for two cores: the threads follow the affinity.
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
capture=${2:-build/tilewave-capture}
frames=${FRAMES:-700}
command -v ffmpeg >/dev/null || { echo "video_encode.sh: needs the ffmpeg command (Debian's ffmpeg)" >&2; exit 1; }
[ -x "$capture" ] || { echo "video_encode.sh: no $capture: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # name command...
    local name=$1
    shift
    /usr/bin/time -f "$name %e %U %S" -a -o "$work/times" "$@"
}

threads=$(($(nproc) * 3 / 2))
[ "$threads" -le 16 ] || threads=16
for _ in $(seq "$repeats"); do
    run direct "$capture" --count "$frames" --rate 70.086 -o "$work/direct.mp4"
    run pipe bash -c "set -o pipefail; '$capture' --count $frames --format mkv -o - |
        ffmpeg -v error -y -f matroska -i - -vf scale=in_range=pc:out_range=tv,format=yuv420p \
               -c:v libx264 -preset veryfast -crf 16 -threads $threads '$work/pipe.mp4'"
    run mp4 "$capture" --count "$frames" -o "$work/clip.mp4"
    run webm "$capture" --count "$frames" -o "$work/clip.webm"
    run av1 "$capture" --count "$frames" --codec av1 -o "$work/clip-av1.mp4"
done
"$capture" --count "$frames" --rate 60 -o "$work/clip.mkv"
"$capture" --count "$frames" --rate 70.086 -o "$work/direct.mkv"

# Luma PSNR of a clip against an MKV (default: the 60 frames a second one):
# both as full-range grey, frame by frame in order (settb and setpts pair the
# frames by number, not by the containers' rounded times).
psnr() {
    local decoder=()
    [ "$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$1")" = av1 ] &&
        decoder=(-c:v libdav1d)
    ffmpeg -nostats "${decoder[@]}" -i "$1" -i "${2:-$work/clip.mkv}" -lavfi \
        "[0:v]settb=1/60,setpts=N,scale=in_range=tv:out_range=pc,format=gray[a];
         [1:v]settb=1/60,setpts=N,format=gray[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p'
}

awk -v frames="$frames" -v direct_size="$(stat -c %s "$work/direct.mp4")" \
    -v mp4_size="$(stat -c %s "$work/clip.mp4")" -v webm_size="$(stat -c %s "$work/clip.webm")" \
    -v mp4_psnr="$(psnr "$work/clip.mp4")" -v webm_psnr="$(psnr "$work/clip.webm")" \
    -v av1_size="$(stat -c %s "$work/clip-av1.mp4")" -v av1_psnr="$(psnr "$work/clip-av1.mp4")" \
    -v pipe_size="$(stat -c %s "$work/pipe.mp4")" \
    -v direct_psnr="$(psnr "$work/direct.mp4" "$work/direct.mkv")" \
    -v pipe_psnr="$(psnr "$work/pipe.mp4" "$work/direct.mkv")" '
    function median(list, n,   sorted, i, j, t) {
        for (i = 1; i <= n; i++) sorted[i] = list[i]
        for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
        return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    { n[$1]++; wall[$1, n[$1]] = $2; cpu[$1, n[$1]] = $3 + $4 }
    END {
        for (name in n) {
            for (i = 1; i <= n[name]; i++) { w[i] = wall[name, i]; c[i] = cpu[name, i] }
            mw[name] = median(w, n[name]); mc[name] = median(c, n[name])
        }
        split("direct pipe", order)
        for (k = 1; k <= 2; k++) {
            name = order[k]
            printf "%-7s wall %6.2f s  cpu %6.2f s  %6.1f frames a second (median of %d)\n",
                   name, mw[name], mc[name], frames / mw[name], n[name]
        }
        printf "direct / pipe: wall %.3f, cpu %.3f\n", mw["direct"] / mw["pipe"], mc["direct"] / mc["pipe"]
        printf "direct clip: %.1f MB (%d bytes), luma PSNR %.2f dB; pipe clip: %.1f MB, luma PSNR %.2f dB\n",
               direct_size / 1e6, direct_size, direct_psnr, pipe_size / 1e6, pipe_psnr
        printf "mp4     wall %6.2f s  cpu %6.2f s  %6.1f MB  luma PSNR %.2f dB\n",
               mw["mp4"], mc["mp4"], mp4_size / 1e6, mp4_psnr
        printf "webm    wall %6.2f s  cpu %6.2f s  %6.1f MB  luma PSNR %.2f dB\n",
               mw["webm"], mc["webm"], webm_size / 1e6, webm_psnr
        printf "webm / mp4: bytes %.3f (at most 0.85), PSNR %+.2f dB (at least 0), wall %.2f (at most 4), cpu %.2f\n",
               webm_size / mp4_size, webm_psnr - mp4_psnr, mw["webm"] / mw["mp4"], mc["webm"] / mc["mp4"]
        printf "av1     wall %6.2f s  cpu %6.2f s  %6.1f MB  luma PSNR %.2f dB\n",
               mw["av1"], mc["av1"], av1_size / 1e6, av1_psnr
        printf "av1 / mp4: bytes %.3f (at most 0.55), PSNR %+.2f dB (at least 0), wall %.2f (at most 2), cpu %.2f\n",
               av1_size / mp4_size, av1_psnr - mp4_psnr, mw["av1"] / mw["mp4"], mc["av1"] / mc["mp4"]
    }' "$work/times"

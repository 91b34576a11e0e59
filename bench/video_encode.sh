#!/usr/bin/env bash
# The video encoders on the default clip, 700 effect frames (FRAMES) at
# 1440 x 1080, REPEATS times interleaved (default 5); medians of wall and CPU
# seconds (user + system, every process of a pipe included).
#
# 1. Encoding straight to MP4 against piping y4m through the ffmpeg command,
#    both at 70.086 frames a second with the same x264 settings (veryfast,
#    crf 16, yuv420p) and the same whole-factor scale (320 x 200 to
#    1440 x 1080 is 4.5 x 5.4: nearest-neighbour in the pipe, whole factors
#    then linear directly): the ratio direct / pipe and the frames a second.
# 2. The default MP4 against the default WebM (both 60 frames a second): their
#    bytes, their luma PSNR against the lossless MKV of the same size and
#    rate (the mean squared error of every frame, through ffmpeg's psnr
#    filter), and their wall time in the same run, with the bounds the WebM
#    keeps: at most 0.85 x the MP4's bytes, at least its PSNR, at most 4 x
#    its wall time.
# The ffmpeg command is needed here only.
# usage: [FRAMES=700] bench/video_encode.sh [REPEATS] [CAPTURE]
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

for _ in $(seq "$repeats"); do
    run direct "$capture" --count "$frames" --rate 70.086 -o "$work/direct.mp4"
    run pipe bash -c "set -o pipefail; '$capture' --count $frames --format y4m -o - |
        ffmpeg -v error -y -f yuv4mpegpipe -i - -vf scale=1440:1080:flags=neighbor \
               -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p '$work/pipe.mp4'"
    run mp4 "$capture" --count "$frames" -o "$work/clip.mp4"
    run webm "$capture" --count "$frames" -o "$work/clip.webm"
done
"$capture" --count "$frames" --rate 60 -o "$work/clip.mkv"

# Luma PSNR of a clip against the MKV: both as full-range grey, frame by
# frame in order (settb and setpts pair the frames by number, not by the
# containers' rounded times).
psnr() {
    ffmpeg -nostats -i "$1" -i "$work/clip.mkv" -lavfi \
        "[0:v]settb=1/60,setpts=N,scale=in_range=tv:out_range=pc,format=gray[a];
         [1:v]settb=1/60,setpts=N,format=gray[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p'
}

awk -v frames="$frames" -v direct_size="$(stat -c %s "$work/direct.mp4")" \
    -v mp4_size="$(stat -c %s "$work/clip.mp4")" -v webm_size="$(stat -c %s "$work/clip.webm")" \
    -v mp4_psnr="$(psnr "$work/clip.mp4")" -v webm_psnr="$(psnr "$work/clip.webm")" '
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
        printf "direct clip: %.1f MB (%d bytes)\n", direct_size / 1e6, direct_size
        printf "mp4     wall %6.2f s  cpu %6.2f s  %6.1f MB  luma PSNR %.2f dB\n",
               mw["mp4"], mc["mp4"], mp4_size / 1e6, mp4_psnr
        printf "webm    wall %6.2f s  cpu %6.2f s  %6.1f MB  luma PSNR %.2f dB\n",
               mw["webm"], mc["webm"], webm_size / 1e6, webm_psnr
        printf "webm / mp4: bytes %.3f (at most 0.85), PSNR %+.2f dB (at least 0), wall %.2f (at most 4), cpu %.2f\n",
               webm_size / mp4_size, webm_psnr - mp4_psnr, mw["webm"] / mw["mp4"], mc["webm"] / mc["mp4"]
    }' "$work/times"

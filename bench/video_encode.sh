#!/usr/bin/env bash
# Encoding straight to MP4 against piping y4m through the ffmpeg command:
# 700 frames (FRAMES) at 1440 x 1080 with the same x264 settings (veryfast, crf 16,
# yuv420p) and the same whole-factor scale (320 x 200 to 1440 x 1080 is
# 4.5 x 5.4: nearest-neighbour in the pipe, whole factors then linear
# directly). The two alternate REPEATS times (default 5); the medians of wall
# and CPU seconds (user + system, every process of the pipe included), the
# ratio direct / pipe and the frames a second of wall time are reported,
# with the size of the direct clip. The ffmpeg command is needed here only.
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
    run direct "$capture" --count "$frames" -o "$work/direct.mp4"
    run pipe bash -c "set -o pipefail; '$capture' --count $frames --format y4m -o - |
        ffmpeg -v error -y -f yuv4mpegpipe -i - -vf scale=1440:1080:flags=neighbor \
               -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p '$work/pipe.mp4'"
done

awk -v frames="$frames" -v size="$(stat -c %s "$work/direct.mp4")" '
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
            printf "%-7s wall %6.2f s  cpu %6.2f s  %6.1f frames a second (median of %d)\n",
                   name, mw[name], mc[name], frames / mw[name], n[name]
        }
        printf "direct / pipe: wall %.3f, cpu %.3f\n", mw["direct"] / mw["pipe"], mc["direct"] / mc["pipe"]
        printf "direct clip: %.1f MB (%d bytes)\n", size / 1e6, size
    }' "$work/times"

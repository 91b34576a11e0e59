#!/usr/bin/env bash
# Each benchmark runs once, briefly, and must end with status 0 and print its
# figures, so that none can break unseen. No figure is judged: how fast this
# machine is decides them, not the program.
# usage: bench_scripts.sh BUILD_DIR OUTPUT_DIR host|dos|windows
#   host: tilewave-bench, bench/soak.sh, bench/running_cost.sh,
#         bench/scaler_cost.sh, bench/plain_sdl_cost.sh, bench/video_encode.sh
#         and bench/video_memory.sh
#   dos:  bench/dos_cycles.sh (needs DOSBox; builds build-dos/)
#   windows: bench/wine_cost.sh (needs Wine and scripts/build-windows' zip)
set -u
build=$(realpath "$1")
out=$(realpath -m "$2")
what=$3
cd "$(dirname "$0")/.." || exit 2
mkdir -p "$out"
jobs=${JOBS:-6}
# shellcheck source=lib/checks.sh
. tests/lib/checks.sh

number='[0-9]+(\.[0-9]+)?'
# check NAME PATTERN COMMAND...: the command ends with 0 and prints PATTERN
# (an extended regular expression), every line of it.
check() {
    local name=$1 pattern=$2 status=0
    shift 2
    "$@" >"$out/$name.out" 2>"$out/$name.err" </dev/null || status=$?
    local missing=
    while IFS= read -r line; do
        grep -Eq -- "$line" "$out/$name.out" || missing="$missing [$line]"
    done <<<"$pattern"
    if [ "$status" = 0 ] && [ -z "$missing" ]; then
        pass "$name"
        sed 's/^/    /' "$out/$name.out"
    else
        fail "$name: status $status, missing:$missing"
        sed 's/^/    out: /' "$out/$name.out"
        sed 's/^/    err: /' "$out/$name.err"
    fi
}

case $what in
host)
    check tilewave-bench "^compose_frame/quotient_phase +$number ns
^literal_reference +$number ns
^copy_floor +$number ns" \
        "$build/bench/tilewave-bench" --benchmark_min_time=0.001
    # A build folder of its own: the script configures and builds where it
    # is pointed, and the tree under test stays as it is.
    check soak "^resident after 1 s: 
^frames 3000 wall_s $number per_frame_us $number effect_time_at_end $number last_frame_matches yes status 0$" \
        env BUILD_DIR="$out/soak-build" JOBS="$jobs" bench/soak.sh 3000
    cost="program $number  x_server $number  with_x $number  peak_rss_kb [0-9]+  mean_hz $number"
    check running_cost "^tilewave +$cost
^tilewave presents: worst_interval_ms $number$
^constant_image +$cost
^tilewave / constant_image: program $number, with the X server $number$
^tilewave / constant_image per frame shown: program $number, with the X server $number$" \
        env JOBS="$jobs" WARMUP=0.5 bench/running_cost.sh 1 1
    check scaler_cost "^tilewave +$cost
^write_once +$cost
^tilewave / write_once: program $number, with the X server $number$
^tilewave / write_once per frame shown: program $number, with the X server $number$" \
        env JOBS="$jobs" WARMUP=0.5 bench/scaler_cost.sh 1 1
    check plain_sdl_cost "^screen 640x480$
^tilewave +$cost
^  presents through: CPU scaler into the window surface$
^plain_sdl +$cost
^  presents through: [a-z0-9]+ renderer$
^tilewave / plain_sdl: program $number, with the X server $number$
^tilewave / plain_sdl per frame shown: program $number, with the X server $number$" \
        env JOBS="$jobs" WARMUP=0.5 bench/plain_sdl_cost.sh 1 1 640x480
    check video_encode "^direct +wall +$number s  cpu +$number s +$number frames a second
^pipe +wall +$number s  cpu +$number s +$number frames a second
^direct / pipe: wall $number, cpu $number$
^direct clip: $number MB \([0-9]+ bytes\), luma PSNR $number dB; pipe clip: $number MB, luma PSNR $number dB$
^mp4 +wall +$number s  cpu +$number s +$number MB  luma PSNR $number dB
^webm +wall +$number s  cpu +$number s +$number MB  luma PSNR $number dB
^webm / mp4: bytes $number \(at most 0.85\), PSNR [+-]$number dB \(at least 0\), wall $number \(at most 4\), cpu $number$
^av1 +wall +$number s  cpu +$number s +$number MB  luma PSNR $number dB
^av1 / mp4: bytes $number \(at most 0.55\), PSNR [+-]$number dB \(at least 0\), wall $number \(at most 2\), cpu $number$" \
        env FRAMES=35 bench/video_encode.sh 1 "$build/tilewave-capture"
    check video_memory "^mp4 +320x240 +[0-9]+ cores +peak +[0-9]+ MB \(at most 2147\)  wall [0-9:.]+$
^mp4 +320x240 +2 cores +peak +[0-9]+ MB
^webm +320x240 +[0-9]+ cores +peak +[0-9]+ MB
^webm +320x240 +2 cores +peak +[0-9]+ MB
^webm +320x240 +[0-9]+ cores +ffmpeg peak +[0-9]+ MB; tilewave-capture / ffmpeg $number \(at most 1.1\)$
^av1 +320x240 +[0-9]+ cores +peak +[0-9]+ MB
^av1 +320x240 +2 cores +peak +[0-9]+ MB
^mkv +320x240 +[0-9]+ cores +peak +[0-9]+ MB
^mkv +320x240 +2 cores +peak +[0-9]+ MB
^mkv +320x240 +[0-9]+ cores +ffmpeg peak +[0-9]+ MB; tilewave-capture / ffmpeg $number \(at most 1.1\)$
^mkv +320x240 +2 cores +ffmpeg peak +[0-9]+ MB; tilewave-capture / ffmpeg $number \(at most 1.1\)$" \
        env FRAMES=10 SIZES=320x240 bench/video_memory.sh "$build/tilewave-capture"
    ;;
dos)
    check dos_cycles "^cycles=max +$number frames a second$" \
        env BUILD_DIR="$build" JOBS="$jobs" bench/dos_cycles.sh max
    ;;
windows)
    check wine_cost "^linux +total_cpu_per_wall $number  program $number  x_server $number
^wine +total_cpu_per_wall $number  program $number  x_server $number
^wine / linux, total cpu per wall: $number$" \
        env JOBS="$jobs" WARMUP=2 bench/wine_cost.sh 1 1
    ;;
*)
    echo "usage: bench_scripts.sh BUILD_DIR OUTPUT_DIR host|dos|windows" >&2
    exit 2
    ;;
esac
summary "bench_scripts ($what)"

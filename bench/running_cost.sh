#!/usr/bin/env bash
# What the running effect costs: tilewave for ten seconds under a virtual X
# server at 1024 x 768, ended by SIGINT, against the presentation floor (the
# same SDL backend presenting a constant image) in the same run. Reports CPU
# seconds per wall second, peak resident memory and the presentation
# intervals. Builds its own copy with presentation logging in build-bench/.
# usage: bench/running_cost.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build="build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILEWAVE_RECORD_PRESENTS=ON \
      -DTILEWAVE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tilewave tilewave-presentation-floor >/dev/null



. tests/lib/virtual_x.sh
logs=$(mktemp -d)
trap 'stop_virtual_x; rm -rf "$logs"' EXIT
start_virtual_x 1024 768 "$logs" wm

measure() { # name program
    local log
    log=$(mktemp)
    env --default-signal=INT /usr/bin/time -f "rusage %U %S %e %M" "$2" 2>"$log" &
    local pid=$!
    sleep "$seconds"
    pkill -INT -P "$pid" 2>/dev/null || true
    wait "$pid" || true
    awk -v name="$1" '
        /^presents/ { presents = $2; mean = $4; worst = $6 }
        /^rusage/ { cpu = ($2 + $3) / $4; rss = $5 }
        END {
            printf "%-20s cpu_per_wall %.4f  peak_rss_kb %d  presents %d  mean_hz %.4f  worst_interval_ms %.3f\n",
                   name, cpu, rss, presents, 1e6 / mean, worst / 1000
            printf "%s %.6f\n", name, cpu > "/dev/stderr"
        }' "$log" 2>>"$ratio_file"
    rm -f "$log"
}

ratio_file=$(mktemp)
measure tilewave "$build/tilewave"
measure presentation_floor "$build/bench/tilewave-presentation-floor"
awk '{ v[$1] = $2 } END { printf "effect / floor, cpu per wall: %.3f\n", v["tilewave"] / v["presentation_floor"] }' "$ratio_file"
rm -f "$ratio_file"

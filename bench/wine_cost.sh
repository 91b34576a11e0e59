#!/usr/bin/env bash
# What the Windows program costs under Wine against the Linux program on the
# same screen: tilewave.exe (from scripts/build-windows' zip) and tilewave,
# in turns on one virtual X server of WIDTH x HEIGHT with a window manager,
# REPEATS times each. Each run is measured for SECONDS after a warm-up of
# WARMUP seconds (start-up is not counted): the CPU time of the program (under
# Wine: of every Wine process of the prefix, wineserver and Wine's services
# included) and of the X server, per wall second. Reports the medians and
# the ratio of the totals. ALSO_DIRECT3D=1 adds runs of tilewave.exe with
# SDL_RENDER_DRIVER=direct3d (Direct3D whatever it runs on), for comparison.
# Builds the Linux program in build-bench/ and the zip if it is missing.
# usage: bench/wine_cost.sh [SECONDS [REPEATS [WIDTH HEIGHT]]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
repeats=${2:-3}
width=${3:-1920}
height=${4:-1080}
warmup=${WARMUP:-3}
jobs=${JOBS:-$(nproc)}
# shellcheck source=lib/bench_build.sh
. bench/lib/bench_build.sh
bench_build tilewave
zip="build-windows/tilewave-windows-x86_64.zip"
[ -f "$zip" ] || JOBS=$jobs scripts/build-windows >/dev/null

logs=$(mktemp -d)
wine=/usr/lib/wine/wine64
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || env -u DISPLAY "$wine" wineboot --init </dev/null >"$logs/wineboot.log" 2>&1
unzip -q "$zip" -d "$logs/zip"
exe=$logs/zip/tilewave/tilewave.exe
/usr/lib/wine/wineserver -p 2>/dev/null || true # one server for the runs (or the one already there)

. tests/lib/virtual_x.sh
program=
trap 'signal_children ${program:-}; stop_virtual_x; /usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$logs"' EXIT
start_virtual_x "$width" "$height" "$logs" wm
# shellcheck disable=SC2154 # set by start_virtual_x
xserver=${virtual_x_pids%% *}

# The processes of Wine that serve this prefix.
wine_pids() {
    local p
    for p in /proc/[0-9]*; do
        case $(readlink "$p/exe" 2>/dev/null) in
        /usr/lib/wine/*)
            tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
                echo "${p#/proc/}"
            ;;
        esac
    done
}
# "PID TICKS" for each PID given that still runs (user and system time).
ticks() {
    local p
    for p in "$@"; do
        awk -v p="$p" '{ sub(/^.*\) /, ""); print p, $12 + $13 }' "/proc/$p/stat" 2>/dev/null || true
    done
}
hz=$(getconf CLK_TCK)
# CPU seconds per wall second from two "PID TICKS" lists, over the PIDs in
# both.
rate() {
    awk -v hz="$hz" -v s="$seconds" 'NR == FNR { a[$1] = $2; next } ($1 in a) { t += $2 - a[$1] }
        END { printf "%.4f\n", t / hz / s }' "$1" "$2"
}

# measure NAME COMMAND...: appends the program's and the X server's CPU per
# wall second to $logs/NAME.program and $logs/NAME.x.
measure() {
    local name=$1
    shift
    env --default-signal=INT "$@" >/dev/null 2>"$logs/$name.err" &
    program=$!
    sleep "$warmup"
    local pids
    if [ "$name" = linux ]; then pids=$program; else pids=$(wine_pids); fi
    # shellcheck disable=SC2086
    ticks $pids >"$logs/p0"
    ticks "$xserver" >"$logs/x0"
    sleep "$seconds"
    # shellcheck disable=SC2086
    ticks $pids >"$logs/p1"
    ticks "$xserver" >"$logs/x1"
    # SIGINT ends the Linux program; a Windows program without a console
    # ends when its window is closed.
    kill -INT "$program" 2>/dev/null || true
    wmctrl -c tilewave 2>/dev/null || true
    local _
    for _ in $(seq 100); do child_runs "$program" || break; sleep 0.05; done
    signal_children -KILL "$program"
    wait "$program" 2>/dev/null || true
    program=
    rate "$logs/p0" "$logs/p1" >>"$logs/$name.program"
    rate "$logs/x0" "$logs/x1" >>"$logs/$name.x"
}

for _ in $(seq "$repeats"); do
    measure linux "$build/tilewave"
    measure wine "$wine" "$exe"
    if [ "${ALSO_DIRECT3D:-0}" = 1 ]; then
        measure wine_direct3d env SDL_RENDER_DRIVER=direct3d "$wine" "$exe"
    fi
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "screen ${width}x${height}, $repeats runs of $seconds s each after $warmup s"
for name in linux wine wine_direct3d; do
    [ -f "$logs/$name.program" ] || continue
    p=$(median "$logs/$name.program")
    x=$(median "$logs/$name.x")
    awk -v n="$name" -v p="$p" -v x="$x" \
        'BEGIN { printf "%-14s total_cpu_per_wall %.4f  program %.4f  x_server %.4f\n", n, p + x, p, x }'
    echo "$p $x" >"$logs/$name.total"
done
awk '{ t[FILENAME] = $1 + $2 } END { for (f in t) if (f ~ /linux/) l = t[f]; else if (f ~ /\/wine.total/) w = t[f]
      printf "wine / linux, total cpu per wall: %.3f\n", w / l }' "$logs/linux.total" "$logs/wine.total"
if [ -f "$logs/wine_direct3d.total" ]; then
    awk 'NR == 1 { l = $1 + $2 } NR == 2 { w = $1 + $2 } END { printf "wine with direct3d / linux, total cpu per wall: %.3f\n", w / l }' \
        "$logs/linux.total" "$logs/wine_direct3d.total"
fi

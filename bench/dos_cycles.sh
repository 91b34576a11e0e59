#!/usr/bin/env bash
# The slowest emulated machine on which TILEWAVE.COM still keeps the 70 Hz
# refresh: DOSBox at cycles=fixed N for a range of N, the frame rate from
# two captures three seconds apart matched with the effect's frames.
# Builds what it needs: build-dos/ (scripts/build-dos) and the frame matcher
# in BUILD_DIR (default build/).
# usage: bench/dos_cycles.sh [N ...]
set -u
cd "$(dirname "$0")/.." || exit 1
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
JOBS=$jobs scripts/build-dos >/dev/null || exit 1
{ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$build" -j "$jobs" --target tilewave_match_dos_capture >/dev/null; } || exit 1
out=$(mktemp -d)
matcher=$build/tests/tilewave_match_dos_capture
. tests/dos/dosbox_session.sh
start_x
[ $# -gt 0 ] || set -- 1000 2000 4000 8000 12000 16000 24000 32000 max
for cycles in "$@"; do
    [ "$cycles" = max ] || cycles="fixed $cycles"
    start_dosbox bench "$cycles" build-dos/TILEWAVE.COM build-dos/EATMEM.COM
    wait_running TILEWAVE
    t1=$(dos_now); a=$(dos_capture)
    sleep 3
    t2=$(dos_now); b=$(dos_capture)
    n1=$("$matcher" "$a" 0 3000 | awk '{ sub(":", "", $2); print $2 }')
    n2=$("$matcher" "$b" 0 3000 | awk '{ sub(":", "", $2); print $2 }')
    awk -v c="$cycles" -v a="$n1" -v b="$n2" -v s="$t1" -v e="$t2" \
        'BEGIN { printf "cycles=%-12s %6.2f frames a second\n", c, (b - a) / (e - s) }'
    dos_key q; sleep 0.5; dos_key space
    wait_dosbox 5 >/dev/null
done
rm -rf "$out"

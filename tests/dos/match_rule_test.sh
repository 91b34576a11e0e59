#!/usr/bin/env bash
# The matcher's rule, without DOSBox: frames written by tilewave-capture, as
# raw video frames with the displayed palette and as a PNG, matched exactly,
# then with pixels one level off (at most 0.1 % of them), further off, and
# with a wrong palette entry.
# usage: match_rule_test.sh MATCH_DOS_CAPTURE TILEWAVE_CAPTURE OUTPUT_DIR
set -u
matcher=$1
capture=$2
out=$3
mkdir -p "$out"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
expect() { # STATUS PATTERN WHAT -- COMMAND...
    local status=$1 pattern=$2 what=$3 line got
    shift 4
    line=$("$@" 2>&1)
    got=$?
    if [ "$got" = "$status" ] && [[ "$line" =~ $pattern ]]; then
        pass "$what: $line"
    else
        fail "$what: status $got, '$line'"
    fi
}

# The displayed palette as a video frame carries it: blue, green, red, alpha.
LC_ALL=C awk 'BEGIN { for (n = 0; n < 256; n++) { l = int(63 * n / 255); g = l * 4 + int(l / 16)
             printf "%c%c%c%c", g, g, g, 255 } }' >"$out/palette.bin"
frame() { # N: one raw video frame
    "$capture" --frame "$1" --format raw -o - && cat "$out/palette.bin"
}
# bump FILE COUNT BY: adds BY to the first COUNT indices, one every 997 bytes
bump() {
    local i b
    for ((i = 0; i < $2; i++)); do
        b=$(od -An -tu1 -j $((i * 997)) -N1 "$1")
        printf "\\$(printf %o $(((b + $3) % 256)))" | dd of="$1" bs=1 seek=$((i * 997)) conv=notrunc status=none
    done
}
video() { "$matcher" --video "$@"; }

{ frame 100; frame 101; frame 102; frame 103; frame 104; } >"$out/run.raw"
expect 0 '^5 refreshes: frames 100 to 104, 4 the next frame, 0 the same, 0 other$' \
    "five refreshes, each the next frame" -- video "$out/run.raw" 0 200
{ frame 100; frame 100; frame 101; frame 140; } >"$out/jumps.raw"
expect 0 '^4 refreshes: frames 100 to 140, 1 the next frame, 1 the same, 1 other$' \
    "a repeated frame and a jump" -- video "$out/jumps.raw" 0 200

frame 300 >"$out/one.raw"
for case in "64 1 0 64 one level up" "64 255 0 64 one level down" "65 1 1 65 one level up: over 0.1 %" \
    "1 2 1 one pixel two levels up"; do
    read -r count by status what <<<"$case"
    cp "$out/one.raw" "$out/case.raw"
    bump "$out/case.raw" "$count" "$by"
    expect "$status" 'refreshes: frames 300|frame 300:' "$what" -- video "$out/case.raw" 250 350
done

cp "$out/one.raw" "$out/case.raw"
printf '\001\001\001' | dd of="$out/case.raw" bs=1 seek=$((64000 + 4 * 200)) conv=notrunc status=none
expect 1 'palette entry 200 is \(1, 1, 1\)' "a wrong palette entry" -- video "$out/case.raw" 250 350

"$capture" --frame 2000 -o "$out/frame.png"
expect 0 '^frame 2000: 64000 of 64000 pixels equal' "a screenshot PNG" -- "$matcher" "$out/frame.png" 1900 2100
expect 1 'not a 320 x 200 8-bit indexed PNG' "a file that is no capture" -- "$matcher" "$out/palette.bin" 0 10

summary "match rule"

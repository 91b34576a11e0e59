#!/usr/bin/env bash
# TILEWAVE.COM in DOSBox: its frames against the native composition, a key
# ending it with the text display back and the status carried out, the
# out-of-memory message, and the frame rate at cycles=max.
# usage: dos_test.sh TILEWAVE.COM EATMEM.COM MATCH_DOS_CAPTURE OUTPUT_DIR
set -u
program=$1
eatmem=$2
matcher=$3
out=$4
mkdir -p "$out" && out=$(cd "$out" && pwd) # DOSBox reads paths from its own folder
for tool in dosbox Xvfb xdotool identify xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
# shellcheck source=dosbox_session.sh
. "$(dirname "$0")/dosbox_session.sh"
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
# DOSBox captures the text display at 640 x 400 (or 720 x 400).
is_text_mode() { [ -f "$1" ] && [[ "$(size_of "$1")" =~ ^(640|720)x400$ ]]; }

start_x

# --- Frames, rate, key, text display, status -----------------------------------
start_dosbox run max "$program" "$eatmem"
started=$(dos_now)
sleep 2
t1=$(dos_now)
first=$(dos_capture)
sleep 3
t2=$(dos_now)
second=$(dos_capture)
elapsed=$(awk -v a="$started" -v b="$t2" 'BEGIN { print int((b - a + 2) * 71) }')
n1= n2=
for shot in "$first" "$second"; do
    if line=$(frame_of "$shot" 0 "$elapsed"); then pass "DOSBox frame: $line"; else fail "DOSBox frame: $line"; fi
    n=$(echo "$line" | awk '{ sub(":", "", $2); print $2 }')
    if [ -z "$n1" ]; then n1=$n; else n2=$n; fi
done
rate=$(awk -v a="$n1" -v b="$n2" -v s="$t1" -v e="$t2" 'BEGIN { printf "%.2f", (b - a) / (e - s) }')
if awk -v r="$rate" 'BEGIN { exit !(r > 70.086 * 0.97 && r < 70.086 * 1.03) }'; then
    pass "frame rate at cycles=max: $rate Hz (frames $n1 to $n2)"
else
    fail "frame rate at cycles=max: $rate Hz (frames $n1 to $n2)"
fi
dos_key q
sleep 1
text=$(dos_capture)
status=$(tr -d ' \r\n' <"$session/c/STATUS.TXT" 2>/dev/null)
if is_text_mode "$text" && [ "$status" = 0 ] && [ ! -s "$session/c/OUT.TXT" ]; then
    pass "q ends it: text display back ($(size_of "$text") capture), exit status $status through the file"
else
    fail "after q: capture $(size_of "$text"), status '$status', output '$(cat "$session/c/OUT.TXT" 2>/dev/null)'"
fi
dos_key space
if wait_dosbox 5; then pass "DOSBox ended after the batch"; else fail "DOSBox did not end"; fi

# --- Out of memory for the second image ------------------------------------------
# TILEWAVE.COM keeps about 24 KB for itself and the first image takes 62.5 KB:
# with 104 KB free the second image cannot be had.
start_dosbox memory max "$program" "$eatmem" "EATMEM 104"
sleep 2
text=$(dos_capture)
message=$(cat "$session/c/OUT.TXT" 2>/dev/null)
status=$(tr -d ' \r\n' <"$session/c/STATUS.TXT" 2>/dev/null)
expected="Error no haq y memoria suficiente en linea 15"
if [ "$message" = "$expected" ] && [ "$(wc -c <"$session/c/OUT.TXT")" -eq 45 ] && [ "$status" = 1 ] &&
    is_text_mode "$text"; then
    pass "out of memory: '$message' on standard output, status $status, text display back ($(size_of "$text"))"
else
    fail "out of memory: output '$message', status '$status', capture $(size_of "$text")"
fi
dos_key space
wait_dosbox 5 || fail "DOSBox did not end after the out-of-memory run"

echo "dos: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

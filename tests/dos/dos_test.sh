#!/usr/bin/env bash
# TILEWAVE.COM in DOSBox: its frames against the literal per-pixel
# evaluation of the effect, the frame rate on DOSBox's own timeline on an
# emulated machine of 32000 cycles a millisecond, a key ending it with the text display back and the status
# carried out, the out-of-memory message, and scripts/run-dos showing the
# picture at 4:3 in a window and fullscreen.
# usage: dos_test.sh TILEWAVE.COM EATMEM.COM MATCH_DOS_CAPTURE OUTPUT_DIR
set -u
program=$1
eatmem=$2
matcher=$3
out=$4
mkdir -p "$out" && out=$(cd "$out" && pwd) # DOSBox reads paths from its own folder
for tool in dosbox Xvfb openbox xdotool xwininfo xmodmap identify convert ffmpeg ffprobe xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# shellcheck source=dosbox_session.sh
. "$(dirname "$0")/dosbox_session.sh"
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
# DOSBox captures the text display at 640 x 400 (or 720 x 400), mode 13h at
# 320 x 200.
is_text_mode() { [ -f "$1" ] && [[ "$(size_of "$1")" =~ ^(640|720)x400$ ]]; }
# A capture of mode 13h, the effect running; sets shot to it. DOSBox ignores
# the capture key while it starts, so each try waits 1 s for its capture.
effect_shown() { shot=$(dos_capture 1) && [ "$(size_of "$shot")" = 320x200 ]; }
# The batch has written the program's exit status, and a capture shows the
# text display (sets text to it): DOSBox can capture the last frame of the
# effect a moment after the program has ended.
text_back() { [ -s "$session/c/STATUS.TXT" ] && text=$(dos_capture 1) && is_text_mode "$text"; }

start_x 1920 1080 wm

# --- Frames, rate, key, text display, status -----------------------------------
# A fixed speed for the emulated machine: at cycles=max DOSBox gives it what
# the host can spare, and on a busy host it dropped refreshes (61 Hz). Fixed,
# a host that cannot keep up slows DOSBox's clock, not the machine. 32000 is
# four times the slowest speed that keeps every refresh (bench/dos_cycles.sh).
cycles="fixed 32000"
start_dosbox run "$cycles" "$program" "$eatmem"
started=$(dos_now)
wait_running TILEWAVE
poll 10 effect_shown
first=$shot
dos_record
recording=$(dos_now)
# Five seconds of video: the span the rate is measured over.
sleep 5
dos_record
recorded=$(dos_now)
second=$(dos_capture)
elapsed=$(awk -v a="$started" -v b="$(dos_now)" 'BEGIN { print int((b - a + 2) * 71) }')
for shot in "$first" "$second"; do
    if line=$(frame_of "$shot" 0 "$elapsed"); then pass "DOSBox frame: $line"; else fail "DOSBox frame: $line"; fi
done
# The video has a frame for every refresh of the emulated VGA, so the rate
# does not depend on how busy the host is: one new frame a refresh is 70.086 Hz.
# DOSBox writes the video's index when it stops recording: the video is
# read once it decodes.
raw="$session/video.raw"
decoded() {
    video=$(ls -t "$session/captures"/*.avi 2>/dev/null | head -n1)
    [ -n "$video" ] && ffmpeg -v error -y -i "$video" -map 0:v -f rawvideo -pix_fmt pal8 "$raw" 2>/dev/null
}
if poll 5 decoded && line=$("$matcher" --video "$raw" 0 "$elapsed"); then
    fps=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$video")
    read -r refreshes a b < <(echo "$line" | awk '{ print $1, $4, $6 }')
    figures=$(awk -v fps="$fps" -v n="$refreshes" -v a="$a" -v b="$b" -v s="$recording" -v e="$recorded" 'BEGIN {
        split(fps, q, "/"); hz = q[2] > 0 ? q[1] / q[2] : 0; span = hz > 0 ? (n - 1) / hz : 0
        if (span <= 0) { print "0 0", e - s; exit }
        printf "%.3f %.2f %.2f", (b - a) / span, span, e - s }')
    read -r rate span host <<<"$figures"
    report="frame rate at cycles=$cycles: $rate Hz over $span s of emulated time ($host s on the host): $line"
    if awk -v r="$rate" 'BEGIN { exit !(r > 70.086 * 0.97 && r < 70.086 * 1.03) }'; then
        pass "$report"
    else
        fail "$report"
    fi
else
    fail "video capture: '${video:-none}': ${line:-not decoded}"
fi
rm -f "$raw" # 64 KB a refresh; the video beside it stays
dos_key q
poll 5 text_back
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
poll 10 text_back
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

# --- scripts/run-dos: 4:3 in a window and fullscreen ------------------------------
# bright_edges IMAGE: whether the first and last rows and columns of IMAGE
# show the picture (every row and column of a frame crosses a white tile
# frame), so the picture reaches every edge.
bright_edges() {
    local w h
    read -r w h < <(identify -format '%w %h' "$1")
    for crop in "${w}x1+0+0" "${w}x1+0+$((h - 1))" "1x${h}+0+0" "1x${h}+$((w - 1))+0"; do
        awk -v m="$(convert "$1" -crop "$crop" +repage -format '%[fx:maxima.r]' info:)" \
            'BEGIN { exit !(m > 0.6) }' || return 1
    done
}
is_black() { [ "$(convert "$1" -crop "$2" +repage -format '%[fx:maxima.r]' info:)" = 0 ]; }
"$(dirname "$0")/../../scripts/run-dos" "$program" >"$out/run-dos.log" 2>&1 &
dosbox_pid=$!
# DOSBox replaces its first window when it sets up OpenGL: the one shown last,
# its pixels taken from the screen, polled until it is 4:3 and the picture
# fills it.
window_filled() {
    dosbox_window=$(xdotool search --onlyvisible --name DOSBox 2>/dev/null | tail -n1)
    [ -n "$dosbox_window" ] || return 1
    read -r wx wy ww wh <<<"$(window_area "$dosbox_window")"
    [ -n "$wh" ] && import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out/run-dos-window.png" &&
        [ $(((3 * ww - 4 * wh) ** 2)) -le 36 ] && bright_edges "$out/run-dos-window.png"
}
if poll 10 window_filled; then
    pass "run-dos window ${ww}x${wh}, 4:3, the picture filling it"
else
    fail "run-dos window '${ww:-}x${wh:-}', not a 4:3 window filled by the picture (see $out/run-dos-window.png)"
fi
dos_key alt+Return
# Fullscreen: the picture in the largest 4:3 box, black bars beside it.
boxed() {
    import -window root "$out/run-dos-fullscreen.png"
    read -r sw sh < <(identify -format '%w %h' "$out/run-dos-fullscreen.png")
    bw=$((sh * 4 / 3)) bx=$(((sw - sh * 4 / 3) / 2))
    convert "$out/run-dos-fullscreen.png" -crop "${bw}x${sh}+${bx}+0" +repage "$out/run-dos-box.png"
    is_black "$out/run-dos-fullscreen.png" "${bx}x${sh}+0+0" &&
        is_black "$out/run-dos-fullscreen.png" "${bx}x${sh}+$((bx + bw))+0" && bright_edges "$out/run-dos-box.png"
}
if poll 10 boxed; then
    pass "run-dos fullscreen on ${sw}x${sh}: the picture in the ${bw}x${sh} box at x $bx, black bars beside it"
else
    fail "run-dos fullscreen on ${sw}x${sh}: not the ${bw}x${sh} box at x $bx with black bars (see $out/run-dos-fullscreen.png)"
fi
dos_key q
if wait_dosbox 5; then pass "run-dos ends with the effect"; else fail "run-dos did not end after a key"; fi
# The effect has no sound: on a machine without a sound card (this one's
# virtual X server has none) DOSBox says nothing of ALSA or MIDI devices.
noise=$(grep -Ei 'alsa|sequencer|midi:.*(fail|can)' "$out/run-dos.log" | head -n 3)
if [ -z "$noise" ]; then
    pass "run-dos prints nothing of sound devices"
else
    fail "run-dos prints sound noise: $noise"
fi

summary dos

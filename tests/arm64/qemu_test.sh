#!/usr/bin/env bash
# The arm64 package's programs under qemu-user, with the arm64 libraries of
# Debian's multiarch, against this machine's build: tilewave-capture writes
# the same bytes across the effect's time range (both phases and the switch
# between them, the scroll, large times, the standstill at 262144), the same
# scaled PNG at a size that is no whole multiple and a Matroska video with
# the same frames, and an AV1 clip near the reference frames; tilewave opens its window on a virtual X server, shows
# the effect's exact frame, starts no other process (no session bus of its
# own) and ends on a key.
# usage: qemu_test.sh ARM64_DEB BUILD_DIR OUTPUT_DIR
# BUILD_DIR: this machine's build, with tilewave-capture,
# tests/tilewave_match_screenshot and tests/tilewave_check_video.
set -u
deb=$1
build=$2
out=$3
for tool in qemu-aarch64 dpkg-deb ffmpeg strace Xvfb openbox xdotool xwininfo import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -e /lib/ld-linux-aarch64.so.1 ] || { echo "skipped: the arm64 libraries are not installed"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

root="$out/root"
dpkg-deb -x "$deb" "$root" || exit 1
arm_capture=$root/usr/bin/tilewave-capture
arm_tilewave=$root/usr/bin/tilewave
native_capture=$build/tilewave-capture
matcher=$build/tests/tilewave_match_screenshot
check_video=$build/tests/tilewave_check_video

# NAME EXTENSION ARGS...: the same capture on both; the files must be the
# same bytes.
same_capture() {
    local name=$1 arm=$out/arm64-$1.$2 native=$out/native-$1.$2
    shift 2
    if ! qemu-aarch64 "$arm_capture" "$@" -o "$arm" 2>"$out/arm64-$name.err"; then
        fail "$name: the arm64 capture failed: $(cat "$out/arm64-$name.err")"
        return
    fi
    "$native_capture" "$@" -o "$native" || { fail "$name: the native capture failed"; return; }
    if cmp -s "$arm" "$native"; then
        pass "$name: the same bytes ($(stat -c %s "$native") bytes)"
    else
        local byte
        byte=$(cmp "$arm" "$native" 2>&1 | sed -n 's/.* differ: byte \([0-9]*\).*/\1/p')
        if [ -n "$byte" ] && [ "${arm##*.}" = raw ]; then
            fail "$name: frame $(( (byte - 1) / 64000 )) of the run differs, first at pixel $(( (byte - 1) % 64000 ))"
        else
            fail "$name: $(cmp "$arm" "$native" 2>&1 | head -n1)"
        fi
    fi
}
# Raw frames, 64000 bytes each: every pixel of every frame.
same_capture start-scroll raw --time 0 --count 140
same_capture phase-switch raw --time 699.5 --count 70
same_capture second-phase raw --time 1050.25 --count 35
same_capture past-32768 raw --time 32767.9 --count 35
same_capture into-standstill raw --time 262143.7 --count 35
same_capture standstill raw --frame 9223372036854775807 --count 2
# Scaled: 1000 x 700 holds a 933 x 700 box, 2.9 and 3.5 times the frame.
same_capture scaled-png png --frame 2000 --size 1000x700

# Matroska (FFV1, lossless): the decoded frames the same, as many as asked.
qemu-aarch64 "$arm_capture" --time 699.8 --count 35 --size 640x480 -o "$out/arm64.mkv" 2>"$out/mkv.err" ||
    fail "mkv: the arm64 capture failed: $(cat "$out/mkv.err")"
"$native_capture" --time 699.8 --count 35 --size 640x480 -o "$out/native.mkv"
for side in arm64 native; do
    ffmpeg -v error -i "$out/$side.mkv" -f rawvideo -pix_fmt gray "$out/$side.mkv.gray" 2>>"$out/mkv.err"
done
frames=$(( $(stat -c %s "$out/arm64.mkv.gray" 2>/dev/null || echo 0) / (640 * 480) ))
if [ "$frames" = 35 ] && cmp -s "$out/arm64.mkv.gray" "$out/native.mkv.gray"; then
    pass "mkv: 35 decoded frames the same"
else
    fail "mkv: $frames decoded frames; $(cmp "$out/arm64.mkv.gray" "$out/native.mkv.gray" 2>&1 | head -n1)"
fi

# AV1 (SVT-AV1 through Debian's arm64 libavcodec): a short clip, its frames
# decoded by libdav1d within the Linux tests' 32 dB of the reference frames.
if qemu-aarch64 "$arm_capture" --frame 2000 --count 12 --size 640x480 --codec av1 \
    -o "$out/arm64-av1.mp4" 2>"$out/av1.err"; then
    read -r codec format range size _ frames db < <("$check_video" "$out/arm64-av1.mp4" 2000 0 5 9)
    if [ "$codec $format $range $size" = "av1 yuv420p tv 640x480" ] && [ "$frames" = 10 ] &&
        awk -v d="$db" 'BEGIN { exit !(d ~ /^[0-9.]+$/ && d + 0 >= 32) }'; then
        pass "av1: $codec $format $range $size, $frames frames, lowest PSNR $db dB"
    else
        fail "av1: $codec $format $range $size, $frames frames, lowest PSNR $db dB"
    fi
else
    fail "av1: the arm64 capture failed: $(cat "$out/av1.err")"
fi

# The window, full screen on a virtual X server with a window manager, no
# session bus around. strace follows qemu: every program it starts is an
# execve after its own.
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
trap 'signal_children ${pid:-}; stop_virtual_x' EXIT
width=640
height=480
start_virtual_x "$width" "$height" "$out" wm || exit 1
launched=$(date +%s.%N)
env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR --default-signal=INT \
    strace -f -qq -e trace=execve -o "$out/execve.txt" qemu-aarch64 "$arm_tilewave" \
    >"$out/stdout" 2>"$out/stderr" &
pid=$!
win=
for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    child_runs "$pid" || break
    sleep 0.1
done
if [ -z "$win" ]; then
    fail "window: none within 30 s: $(cat "$out/stderr")"
else
    pass "window: shown $(awk -v a="$launched" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after the start"
    # A screenshot shows one frame exactly, at most as late as the refreshes
    # since the start; up to five tries while the window takes its size.
    matched=
    for _ in 1 2 3 4 5; do
        sleep 0.5
        geometry=$(window_area "$win")
        import -window root -depth 8 "rgb:$out/screen.rgb" 2>/dev/null || continue
        last=$(awk -v a="$launched" -v b="$(date +%s.%N)" 'BEGIN { print int((b - a) * 70.086) + 3 }')
        # shellcheck disable=SC2086
        if result=$("$matcher" "$out/screen.rgb" "$width" "$height" 0 "$last" --area $geometry); then
            matched=1
            break
        fi
    done
    if [ -n "$matched" ]; then
        pass "picture: $result in $geometry"
    else
        convert -size "${width}x$height" -depth 8 "rgb:$out/screen.rgb" "$out/screen.png" 2>/dev/null
        fail "picture: $result in $geometry (screenshot: $out/screen.png)"
    fi
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key --window "$win" q
fi
status=timeout
for _ in $(seq 100); do
    child_runs "$pid" || { wait "$pid"; status=$?; break; }
    sleep 0.1
done
[ "$status" = timeout ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
if [ "$status" = 0 ]; then pass "key: ended with status 0"; else fail "key: status $status: $(cat "$out/stderr")"; fi
started=$(grep -c 'execve(' "$out/execve.txt")
if [ "$started" = 1 ]; then
    pass "processes: none started"
else
    fail "processes: $((started - 1)) programs started: $(grep 'execve(' "$out/execve.txt" | tail -n +2 | cut -c1-120 | head -n3)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

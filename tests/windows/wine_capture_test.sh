#!/usr/bin/env bash
# tilewave-capture.exe under Wine, beyond the formats that wine_test.sh
# compares byte for byte: the video formats read back on the Linux side
# (codec, size, rate, frames; Matroska's frames byte for byte against the
# Linux build's; mp4 and webm, H.264, VP9 and AV1, within the Linux tests'
# 32 dB of the reference frames), names in any script written and named right, devices written
# through, and a full disk named as such for every format with the file that
# was there kept. Run after wine_test.sh, in its Wine prefix; as root (a
# small tmpfs is mounted for the full disk).
# usage: wine_capture_test.sh BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
set -u
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
wine_folders "$@"
check_video=$linux/tests/tilewave_check_video
# Wine hands the programs their arguments from the locale's encoding: UTF-8.
export LC_ALL=C.UTF-8
wine_start ffmpeg "$check_video"
full=$out/full
trap 'umount "$full" 2>/dev/null; wine_stop' EXIT

exe=$package/tilewave-capture.exe
work=$out/work
# A run that hangs fails its check rather than the whole test.
capture() { (cd "$work" && timeout -k 5 120 "$wine" "$exe" "$@"); }
native() { (cd "$work" && "$linux/tilewave-capture" "$@"); }
fresh() { rm -rf "$work" && mkdir -p "$work"; }
# Every entry of the work folder, temporaries too.
entries() { (cd "$work" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }

# --- Video, read back on the Linux side -------------------------------------------
# 24 refreshes from frame 2000 at the default size and rate, as the Linux
# tests take them: the video frames the Linux build writes, as many as the
# rate gives, and the chosen ones against the reference's scaled frames.
fresh
for name in clip.mp4 clip.webm clip.mkv av1.mp4 av1.webm; do
    codec=()
    [[ "$name" = av1.* ]] && codec=(--codec av1)
    capture --frame 2000 --count 24 "${codec[@]}" -o "$name" 2>"$out/video.err"
    status=$?
    native --frame 2000 --count 24 "${codec[@]}" -o "linux-$name"
    read -r codec format range size rate frames db < <("$check_video" "$work/$name" 2000 0 7 12 19)
    read -r l_codec l_format l_range l_size l_rate l_frames l_db < <("$check_video" "$work/linux-$name" 2000 0 7 12 19)
    expected=$(case $name in av1.*) echo "av1 yuv420p tv" ;; *.mp4) echo "h264 yuv420p tv" ;; *.webm) echo "vp9 yuv420p tv" ;; *) echo "ffv1 gray pc" ;; esac)
    if [ "$status" -eq 0 ] && [ ! -s "$out/video.err" ] && [ "$codec $format $range" = "$expected" ] &&
        [ "$size" = 1440x1080 ] && awk -v r="$rate" -v n="$frames" 'BEGIN { d = n - 24 * r / 70.086; exit !(d * d <= 1) }' &&
        [ "$codec $format $range $size $rate $frames" = "$l_codec $l_format $l_range $l_size $l_rate $l_frames" ] &&
        { [ "$db" = inf ] || awk -v d="$db" 'BEGIN { exit !(d ~ /^[0-9.]+$/ && d + 0 >= 32) }'; } &&
        { [ "$name" != clip.mkv ] || [ "$db" = inf ]; }; then
        pass "$name: $codec $format $range $size at $rate frames a second, $frames frames, lowest PSNR $db dB (Linux: $l_db)"
    else
        fail "$name: status $status $(text "$out/video.err"): $codec $format $range $size $rate $frames $db / Linux: $l_codec $l_format $l_range $l_size $l_rate $l_frames $l_db"
    fi
done
# Matroska: every frame the same bytes as the Linux build's, and at other
# sizes and rates too (frame checksums of the decoded frames, with their
# times).
for case in "clip.mkv" "--size 321x241 --rate 60 --count 90 -o small.mkv" \
            "--size 320x200 --time 701 --count 30 -o native.mkv"; do
    if [ "$case" != clip.mkv ]; then
        set -- $case
        capture "$@" 2>/dev/null
        native "${@:1:$#-2}" -o "linux-${*: -1}"
        name=${*: -1}
    else
        name=clip.mkv
    fi
    ffmpeg -v error -i "$work/$name" -f framemd5 - 2>&1 | grep -v '^#' >"$out/windows.md5"
    ffmpeg -v error -i "$work/linux-$name" -f framemd5 - 2>&1 | grep -v '^#' >"$out/linux.md5"
    n=$(wc -l <"$out/linux.md5")
    if [ "$n" -gt 0 ] && cmp -s "$out/windows.md5" "$out/linux.md5"; then
        pass "$name: its $n frames are byte-identical to the Linux build's"
    else
        fail "$name: frames differ from the Linux build's ($(wc -l <"$out/windows.md5") / $n frames)"
    fi
done
# webm and mkv stream to a redirected standard output: into a file and
# into a pipe (both at one frame a refresh, five frames).
for format in webm mkv; do
    capture --count 5 --rate 70.086 --size 640x480 --format "$format" -o - >"$work/stdout.$format" 2>"$out/video.err"
    status=$?
    capture --count 5 --rate 70.086 --size 640x480 --format "$format" -o - 2>>"$out/video.err" | cat >"$work/pipe.$format"
    status=$((status + PIPESTATUS[0]))
    a=$("$check_video" "$work/stdout.$format" 0 0 4)
    b=$("$check_video" "$work/pipe.$format" 0 0 4)
    if [ "$status" -eq 0 ] && [ ! -s "$out/video.err" ] && [[ "$a" = *" 640x480 70.0860 5 "* ]] &&
        [ "$a" = "$b" ]; then
        pass "$format to standard output, a file and a pipe: $a"
    else
        fail "$format to standard output: status $status $(text "$out/video.err"): $a / $b"
    fi
done

# Ctrl+C mid-video (Wine passes SIGINT on as one): status 130, the encoder
# stopped and nothing of the run left, the open temporary neither.
for name in big.mp4 big.webm big.mkv; do
    fresh
    (cd "$work" && exec "$wine" "$exe" --count 1000000 -o "$name") 2>"$out/video.err" &
    pid=$!
    for _ in $(seq 200); do compgen -G "$work/.$name.partial-*" >/dev/null && break; sleep 0.05; done
    sleep 1
    kill -INT "$pid"
    for _ in $(seq 200); do child_runs "$pid" || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    if [ "$status" -eq 130 ] && [ ! -s "$out/video.err" ] && [ "$(entries)" = "" ]; then
        pass "Ctrl+C mid-run of $name: status 130, nothing left"
    else
        fail "Ctrl+C mid-run of $name: status $status $(text "$out/video.err"), left: $(entries)"
    fi
done

# --- Names in any script ------------------------------------------------------------
# Written under the same UTF-8 name the Linux side sees, the same bytes as
# the Linux build's, and nothing else left in the folder.
folder="ñandú 雪花 мир"
for file in "Ωμέγα 😀 é.png" "雪.gif" "кадры-%03d.png" "été 🎞.mkv" "Ωмир.raw"; do
    fresh
    mkdir -p "$work/$folder" "$work/linux"
    args=(--frame 2000 --count 3)
    case $file in *.png) [[ "$file" = *%* ]] || args=(--frame 2000) ;; *.mkv) args+=(--size 320x200) ;; esac
    capture "${args[@]}" -o "$folder/$file" 2>"$out/name.err"
    status=$?
    native "${args[@]}" -o "linux/$file"
    written=$(cd "$work/$folder" && ls -A | LC_ALL=C sort | tr '\n' ' ')
    expected=$(cd "$work/linux" && ls -A | LC_ALL=C sort | tr '\n' ' ')
    same=1
    for f in "$work/linux"/*; do
        cmp -s "$f" "$work/$folder/${f##*/}" || same=0
    done
    # Matroska's frames are compared above; its file holds random identifiers.
    [[ "$file" = *.mkv ]] && same=1
    if [ "$status" -eq 0 ] && [ ! -s "$out/name.err" ] && [ "$written" = "$expected" ] && [ "$same" -eq 1 ]; then
        pass "'$folder/$file' is written as $written"
    else
        fail "'$folder/$file': status $status $(text "$out/name.err"), folder holds '$written', Linux '$expected', same bytes: $same"
    fi
done
# A path beyond MAX_PATH (260 UTF-16 units: here 4 folders of 75
# characters), written and then replaced.
fresh
long=$(printf 'снег-%.0s' $(seq 15))
long="$long/$long/$long/$long"
mkdir -p "$work/$long" "$work/linux"
capture --frame 0 -o "$long/кадр.png" 2>"$out/name.err" &&
    capture --frame 2000 -o "$long/кадр.png" 2>>"$out/name.err"
status=$?
native --frame 2000 -o linux/f.png
if [ "$status" -eq 0 ] && [ ! -s "$out/name.err" ] && cmp -s "$work/linux/f.png" "$work/$long/кадр.png" &&
    [ "$(cd "$work/$long" && ls -A)" = кадр.png ]; then
    pass "a path of ${#long} characters and a file is written and replaced"
else
    fail "a path of ${#long} characters: status $status $(text "$out/name.err"), left: $(cd "$work/$long" && ls -A)"
fi
# A refused run names the path as it was typed, as the Linux build does:
# the characters as they are, control bytes escaped. (The reason may differ:
# Windows takes no control characters in a name.)
fresh
mkdir -p "$work/$folder"
for path in "$folder/missing/Ωμέγα 😀 é.png" "ñandú/雪.gif" "$folder" $'\xd0\xbc\xd0\xb8\xd1\x80\n\té/😀.png' \
            "--format=bmp" ; do
    if [ "$path" = --format=bmp ]; then
        set -- --format "bmp雪" -o "$folder/a.png"
    else
        set -- -o "$path"
    fi
    capture "$@" >"$out/name.out" 2>"$out/name.err"
    status=$?
    native "$@" 2>"$out/name.linux"
    if [ "$status" -eq 2 ] && [ "$(text "$out/name.err" | wc -l)" -eq 1 ] &&
        [ "$(text "$out/name.err" | sed 's/: [^:]*$//')" = "$(sed 's/: [^:]*$//' "$out/name.linux")" ] &&
        [ "$(entries)" = "$folder " ]; then
        pass "refused: $(text "$out/name.err")"
    else
        fail "refused ($*): status $status: '$(text "$out/name.err")' / Linux: '$(cat "$out/name.linux")', left: $(entries)"
    fi
done
# On a console the message is characters, not bytes in the console's code
# page: Wine's console on a terminal shows them in the terminal's UTF-8.
# (Wine's console shows no character beyond U+FFFF, so no emoji here.)
if command -v script >/dev/null; then
    fresh
    script -qec "$(printf '%q ' "$wine" "$exe" -o "$folder/Ωμέγα é.png")" /dev/null </dev/null >"$out/console.out" 2>&1
    line=$(tr -d '\r' <"$out/console.out" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep 'tilewave-capture' | head -n1)
    if [ "$line" = "tilewave-capture: '$folder/Ωμέγα é.png': No such file or directory" ]; then
        pass "on a console: $line"
    else
        fail "on a console: '$line'"
    fi
fi

# --- Devices ------------------------------------------------------------------------
# Written through, as /dev/null is on Linux: no file of that name, no
# temporary.
for device in NUL nul NUL: 'sub\NUL'; do
    for case in "--frame 2000 -o" "--count 3 --format raw -o" "--count 70 --format gif -o" \
                "--count 5 --size 320x200 --format mkv -o"; do
        fresh
        mkdir -p "$work/sub"
        # shellcheck disable=SC2086
        capture $case "$device" >"$out/device.out" 2>"$out/device.err"
        status=$?
        if [ "$status" -eq 0 ] && [ ! -s "$out/device.err" ] && [ ! -s "$out/device.out" ] &&
            [ "$(entries)" = "sub " ]; then
            pass "$case $device: written through, nothing left"
        else
            fail "$case $device: status $status $(text "$out/device.err"), left: $(entries)"
        fi
    done
done

# Standard output redirected by cmd: into NUL (a character device, not a
# terminal), into a file, and appended to it (a video goes back only within
# what it writes).
fresh
windows_exe=$("$wine" winepath -w "$exe" 2>/dev/null | tr -d '\r')
(cd "$work" && "$wine" cmd /c "$windows_exe --format raw --count 3 -o - > NUL" >"$out/device.out" 2>"$out/device.err")
status=$?
if [ "$status" -eq 0 ] && [ ! -s "$out/device.err" ] && [ "$(entries)" = "" ]; then
    pass "-o - into cmd's > NUL: status 0, nothing written elsewhere"
else
    fail "-o - into cmd's > NUL: status $status $(text "$out/device.err"), left: $(entries)"
fi
(cd "$work" && "$wine" cmd /c "$windows_exe --format raw --count 3 -o - > out" 2>"$out/device.err" &&
    "$wine" cmd /c "$windows_exe --format mkv --size 320x200 --count 3 -o - >> out" 2>>"$out/device.err")
status=$?
native --format raw --count 3 -o - >"$work/linux.raw"
tail -c +192001 "$work/out" >"$work/appended.mkv"
a=$("$check_video" "$work/appended.mkv" 0 0 2)
if [ "$status" -eq 0 ] && [ ! -s "$out/device.err" ] && cmp -s <(head -c 192000 "$work/out") "$work/linux.raw" &&
    [ "$a" = "ffv1 gray pc 320x200 70.0860 3 inf" ]; then
    pass "-o - into cmd's > and >>: raw frames, then a Matroska video after them: $a"
else
    fail "-o - into cmd's > and >>: status $status $(text "$out/device.err"): $a"
fi
# -o - to a console is refused, as to a terminal on Linux; NUL above is not
# one.
if command -v script >/dev/null; then
    script -qec "$(printf '%q ' "$wine" "$exe" --format raw -o -); echo \"status \$?\"" /dev/null </dev/null >"$out/console.out" 2>&1
    said=$(tr -d '\r' <"$out/console.out" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | grep -v '^$' | tr '\n' ' ')
    if [ "$said" = "tilewave-capture: standard output is a terminal: redirect it, or give -o PATH status 2 " ]; then
        pass "-o - to a console: $said"
    else
        fail "-o - to a console: $said"
    fi
fi
# CON is the console, here Wine's on a terminal.
if command -v script >/dev/null; then
    fresh
    (cd "$work" && script -qec "$(printf '%q ' "$wine" "$exe" --format y4m -o CON)" /dev/null </dev/null >"$out/console.out" 2>&1)
    status=$?
    if [ "$status" -eq 0 ] && grep -aq 'YUV4MPEG2 W320 H200 F70086:1000' "$out/console.out" && [ "$(entries)" = "" ]; then
        pass "-o CON writes to the console: status 0, no file"
    else
        fail "-o CON: status $status, left: $(entries)"
    fi
fi

# --- A full disk --------------------------------------------------------------------
# A 1 MB tmpfs with about 20 KB left: each format fills it, says so in one
# line naming the path, and leaves the file that was there as it was, with
# no temporary.
mkdir -p "$full"
if ! mount -t tmpfs -o size=1m tilewave-full "$full"; then
    fail "a tmpfs cannot be mounted at $full (the full-disk checks need root)"
else
    for case in "raw --count 3 -o f.raw" "y4m --count 3 -o f.y4m" "gif --count 700 -o f.gif" \
                "png --size 7680x4320 -o f.png" "sequence --count 100 --size 1440x1080 -o f-%03d.png" \
                "mp4 --count 30 -o f.mp4" "webm --count 30 -o f.webm" "mkv --count 10 -o f.mkv" \
                "stdout --count 10 --format mkv -o -"; do
        set -- $case
        kind=$1
        shift
        target=${*: -1}
        named="'$target'"
        case $kind in
        sequence) target=f-000.png named="'f-" ;;
        stdout) target=stdout.mkv named="standard output" ;;
        esac
        rm -rf "${full:?}"/* "$full"/.[!.]*
        head -c 5000 /dev/urandom >"$full/$target"
        cp "$full/$target" "$out/kept"
        head -c $((1000 * 1024)) /dev/zero >"$full/filler"
        if [ "$kind" = stdout ]; then
            (cd "$full" && timeout -k 5 120 "$wine" "$exe" "$@" >"$full/stdout.mkv" 2>"$out/full.err")
        else
            (cd "$full" && timeout -k 5 120 "$wine" "$exe" "$@" >/dev/null 2>"$out/full.err")
        fi
        status=$?
        left=$(cd "$full" && ls -A | LC_ALL=C sort | tr '\n' ' ')
        message=$(text "$out/full.err")
        if [ "$status" -eq 2 ] && [ "$(text "$out/full.err" | wc -l)" -eq 1 ] &&
            [[ "$message" = "tilewave-capture: $named"*": No space left on device" ]] &&
            [ "$left" = "$(printf '%s\n' filler "$target" | LC_ALL=C sort | tr '\n' ' ')" ] &&
            { [ "$kind" = stdout ] || cmp -s "$out/kept" "$full/$target"; }; then
            pass "a full disk, $kind: $message; nothing left but the files that were there"
        else
            fail "a full disk, $kind: status $status: '$message', left: $left"
        fi
    done
    umount "$full"
fi

summary wine_capture_test

#!/usr/bin/env bash
# The Windows programs under Wine: tilewave.exe in a virtual X server with a
# window manager (picture, Alt+Enter, keys, no display), tilewave-capture.exe
# against the Linux build's files byte for byte, and what the programs link.
# One Wine prefix for the whole run, made once under the Windows build folder.
# usage: wine_test.sh BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
set -u
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
wine_folders "$@"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
wine_start Xvfb openbox xdotool wmctrl import convert xdpyinfo x86_64-w64-mingw32-objdump
pid=
trap 'signal_children ${pid:-}; stop_virtual_x; wine_stop' EXIT

# --- The zip: what it holds; the programs are run from it ------------------------
expected="LICENSE.txt README.txt tilewave-capture.exe tilewave.exe tilewave.scr tilewave_libretro.dll tilewave_libretro.info"
held=$(cd "$out/zip" && find . -type f | sed 's|^\./tilewave/||' | sort | tr '\n' ' ' | sed 's/ $//')
crlf=$(tr -cd '\r' <"$package/README.txt" | wc -c)
if [ "$held" = "$expected" ] && [ "$crlf" -eq "$(wc -l <"$package/README.txt")" ]; then
    pass "the zip holds $held in tilewave/, README.txt with CR LF line ends"
else
    fail "the zip holds '$held', README.txt has $crlf CRs"
fi

# --- What the programs link -----------------------------------------------------
windows_dlls='^(kernel32|msvcrt|ntdll|user32|gdi32|advapi32|bcrypt|imm32|ole32|oleaut32|setupapi|shell32|version|winmm)\.dll$'
for exe in tilewave.exe tilewave-capture.exe tilewave.scr; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$package/$exe" | awk '/DLL Name:/ { print tolower($3) }')
    foreign=$(grep -Ev "$windows_dlls" <<<"$dlls")
    if [ -n "$dlls" ] && [ -z "$foreign" ]; then
        pass "$exe needs only Windows' own DLLs: $(echo $dlls)"
    else
        fail "$exe needs $(echo $foreign)"
    fi
    # cos, sin and sincos are musl's in the whole program (SDL's calls too):
    # they reduce large arguments with musl's __rem_pio2, and no x87 fsin or
    # fcos is in them (the unstripped build has the symbols).
    foreign=
    for f in cos sin sincos; do
        code=$(x86_64-w64-mingw32-objdump -d --disassemble="$f" "$bw/tilewave/$exe" | sed -n '/^[0-9a-f]* <'"$f"'>:/,$p')
        if ! grep -q 'call.*<__rem_pio2>' <<<"$code" || grep -Eq '\sf(sin|cos|sincos|ptan)\b' <<<"$code"; then
            foreign="$foreign $f"
        fi
    done
    if [ -z "$foreign" ]; then pass "$exe: cos, sin and sincos are musl's"; else fail "$exe: not musl's:$foreign"; fi
done

# --- tilewave-capture.exe against the Linux build ---------------------------------
capture() { (cd "$out" && "$wine" "$package/tilewave-capture.exe" "$@"); }
native() { (cd "$out" && "$linux/tilewave-capture" "$@"); }

# Frames across the whole range of time, raw, pixel for pixel.
table="time differing-pixels"
differ=0
for t in 0 1.5 700.5 701 1400.25 32768 100000.5 262144 1298.9398 4534.0571 139086.6608 261430.4171; do
    native --time "$t" --format raw -o "linux-$t.raw"
    capture --time "$t" --format raw -o "windows-$t.raw"
    if [ -s "$out/windows-$t.raw" ]; then
        n=$(cmp -l "$out/linux-$t.raw" "$out/windows-$t.raw" | wc -l)
    else
        n=64000
    fi
    table="$table
$t $n"
    [ "$n" -eq 0 ] || differ=1
done
if [ "$differ" -eq 0 ]; then pass "frames at 12 times equal the Linux build's"; else fail "frames differ:"; fi
awk '{ printf "    %-12s %s\n", $1, $2 }' <<<"$table"

# The formats, each byte for byte.
for case in "png --frame 2000 -o f.png" "gif --count 70 -o f.gif" "y4m --time 701 --count 3 -o f.y4m" \
            "raw --time 100000.5 --count 3 -o f.raw"; do
    set -- $case
    name=$1
    shift
    native "$@" && mv "$out/${*: -1}" "$out/linux.$name"
    capture "$@"
    status=$?
    if [ "$status" -eq 0 ] && cmp -s "$out/linux.$name" "$out/${*: -1}"; then
        pass "$name ($*) is byte-identical to the Linux build's"
    else
        fail "$name ($*): status $status, files differ"
    fi
done
# Standard output carries the bytes as they are (no CR before LF).
capture --time 701 --count 3 --format raw -o - >"$out/stdout.raw"
native --time 701 --count 3 --format raw -o - >"$out/linux-stdout.raw"
if cmp -s "$out/stdout.raw" "$out/linux-stdout.raw"; then
    pass "raw frames on standard output are byte-identical"
else
    fail "raw frames on standard output: $(stat -c %s "$out/stdout.raw") bytes, differing"
fi
# An existing file is replaced.
capture --frame 0 -o again.png && capture --frame 2000 -o again.png
status=$?
if [ "$status" -eq 0 ] && cmp -s "$out/linux.png" "$out/again.png"; then
    pass "an existing file is replaced"
else
    fail "replacing a file: status $status"
fi

# A path with Windows' folder separator.
rm -rf "$out/sub" && mkdir -p "$out/sub"
capture --frame 2000 -o 'sub\f.png'
status=$?
if [ "$status" -eq 0 ] && cmp -s "$out/linux.png" "$out/sub/f.png" && [ "$(ls -A "$out/sub")" = f.png ]; then
    pass "a path with backslashes (sub\\f.png) is written in its folder"
else
    fail "sub\\f.png: status $status, folder: $(ls -A "$out/sub")"
fi

# Ctrl+C mid-run (Wine passes SIGINT on as one): status 130, and nothing of
# the run stays behind, not even the temporary still open.
rm -f "$out/big.gif" "$out"/.big.gif.partial-*
(cd "$out" && exec "$wine" "$package/tilewave-capture.exe" --count 1000000 -o big.gif) &
pid=$!
# Mid-run: frames are in the temporary.
writing() { [ -n "$(find "$out" -maxdepth 1 -name '.big.gif.partial-*' -size +0)" ]; }
poll 10 writing || fail "Ctrl+C mid-run: no frames written within $(limit 10) s"
kill -INT "$pid"
wait "$pid"
status=$?
pid=
left=$(cd "$out" && ls -A big.gif .big.gif.partial-* 2>/dev/null)
if [ "$status" -eq 130 ] && [ -z "$left" ]; then
    pass "Ctrl+C mid-run: status 130, nothing left"
else
    fail "Ctrl+C mid-run: status $status, left: $left"
fi
rm -f "$out"/.big.gif.partial-*

# Bad input: one line, status 2, the same line as on Linux, nothing written.
rm -rf "$out/bad" && mkdir -p "$out/bad"
for case in "--frame -1 -o bad/f.png" "--time 262144.5 -o bad/f.png" "--count 0 -o bad/f.png" \
            "--format bmp -o bad/f.png" "--bogus" "--frame 1" "-o bad/missing/f.png" \
            "--count 2 -o bad/f.png"; do
    # shellcheck disable=SC2086
    capture $case >"$out/bad.stdout" 2>"$out/bad.stderr"
    status=$?
    # shellcheck disable=SC2086
    native $case 2>"$out/bad.linux"
    if [ "$status" -eq 2 ] && [ "$(text "$out/bad.stderr" | wc -l)" -eq 1 ] &&
        [ "$(text "$out/bad.stderr")" = "$(cat "$out/bad.linux")" ] && [ ! -s "$out/bad.stdout" ] &&
        [ -z "$(ls -A "$out/bad")" ]; then
        pass "bad input ($case): $(text "$out/bad.stderr")"
    else
        fail "bad input ($case): status $status: $(text "$out/bad.stderr") / Linux: $(cat "$out/bad.linux")"
    fi
done

# The video formats, names in any script, devices and a full disk:
# wine_capture_test.sh.

# --- tilewave.exe in a window ---------------------------------------------------------
# The program's exit status is the one Windows gives it (wine_batch).
wine_batch run "$package/tilewave.exe"
launch() {
    launched=$(now)
    wine_batch_start run
}
# Waits up to SECONDS for the program to end; sets status to its exit status,
# or to "timeout" once it has been killed.
wait_end() { # SECONDS
    local program
    if wait_exit "$1"; then
        status=$(windows_status run)
    else
        program=$(xdotool getwindowpid "$win" 2>/dev/null) && kill -KILL "$program" 2>/dev/null
        return 1
    fi
}
# Keys go to the window with the X server's input focus (focus polls for it).
# Wine takes the focus itself when the window manager offers it, as it
# handles the program's messages: a window whose program is still starting
# (Direct3D on a software OpenGL takes seconds under load) is active for the
# window manager while the keys still go elsewhere. A window is ready for
# keys once it shows frames and has the focus.
wait_ready() { wait_window 30 && wait_picture && window_named '^tilewave$' && focus; }
geometry() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }'; }
# A screenshot (the root window, or WINDOW) against the effect's frames from
# the first to the time since launch. Under Wine without a GPU, Direct3D
# starts on a software OpenGL and the first frames come up to seconds late.
# A window that has just changed size may still show a picture drawn for its
# old size for a moment under Wine: screenshots for up to 5 s, and the first
# that matches passes.
picture_matches() { # NAME WIDTH HEIGHT [WINDOW]
    attempts=$((attempts + 1))
    import -window "${4:-root}" -depth 8 "$out/$1.png"
    last=$(awk -v e="$(seconds_since "$launched")" 'BEGIN { print int(e * 70.086) + 3 }')
    convert "$out/$1.png" -depth 8 "rgb:$out/$1.rgb"
    result=$("$linux/tests/tilewave_match_screenshot" "$out/$1.rgb" "$2" "$3" 0 "$last")
}
check_picture() { # NAME WIDTH HEIGHT [WINDOW]
    attempts=0
    if poll 5 picture_matches "$@"; then
        pass "$1: $result (screenshot $attempts)"
    else
        fail "$1: $result (frames 0 to $last, $attempts screenshots)"
    fi
}

# A wide screen: the 4:3 picture between black bars.
# Waits up to 20 s until the screen shows more than black.
wait_picture() { poll 20 screen_lit; }
sized() { [ "$(geometry)" = "$1" ]; }

start_virtual_x 1440 900 "$out" wm
# Wine's idea of the screen comes from the Wine server's session, which the
# capture runs above began without a display: a new session for the window,
# or a picture written into the window surface is clipped to a made-up
# 1024 x 768 screen.
wine_new_server
launch
# The first start of a program in a new Wine server takes seconds (10 s here, 20 s on a busy machine).
if wait_window 60; then
    pass "the window appears $(seconds_since "$launched") s after start"
    wait_picture && pass "the first frame shows $(seconds_since "$launched") s after start" ||
        fail "no picture within $(limit 20) s"
    # Direct3D can make the window anew once it shows frames: found again.
    window_named '^tilewave$'
    poll 5 sized 1440x900 && pass "fullscreen: 1440x900" || fail "fullscreen: window $(geometry)"
    check_picture fullscreen 1440 900
    # The change of mode goes through steps of Wine's own, which a busy
    # machine can stretch to seconds: each size is waited for up to 20 s,
    # as the first frame is.
    focus
    if alt_enter poll 20 sized 960x720; then pass "Alt+Enter gives a 960x720 window"; else fail "Alt+Enter: window $(geometry)"; fi
    check_picture window 960 720 "$win"
    focus
    if alt_enter poll 20 sized 1440x900; then pass "Alt+Enter again gives fullscreen"; else fail "Alt+Enter back: window $(geometry)"; fi
    focus
    xdotool key a
    if wait_end 3 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
        pass "a key ends it in $ended_after s, status 0"
    else
        fail "a key: status $status: $(text "$out/stderr")"
    fi
else
    fail "no tilewave window within $(limit 60) s: $(text "$out/stderr")"
fi
for key in Escape space; do
    launch
    wait_ready
    xdotool key "$key"
    if wait_end 3 && [ "$status" = 0 ]; then pass "$key ends it, status 0"; else fail "$key: status $status"; fi
done
# Closing the window ends it as a key does.
launch
wait_ready
wmctrl -c tilewave
if wait_end 3 && [ "$status" = 0 ]; then pass "closing the window ends it, status 0"; else fail "closing the window: status $status"; fi
stop_virtual_x

launch_without_display() { env -u DISPLAY -u WAYLAND_DISPLAY "$wine" "$package/tilewave.exe" >"$out/stdout" 2>"$out/stderr"; }
launch_without_display
status=$?
if [ "$status" -ne 0 ] && [ "$(text "$out/stderr" | wc -l)" -eq 1 ] &&
    text "$out/stderr" | grep -q '^tilewave: cannot open the display'; then
    pass "no display: status $status: $(text "$out/stderr")"
else
    fail "no display: status $status: $(text "$out/stderr")"
fi

summary wine_test

#!/usr/bin/env bash
# The real program in a real window: a virtual X server with a window
# manager, keys pressed with xdotool, screenshots compared with the effect's
# own frames.
# usage: window_e2e.sh TILEWAVE MATCH_SCREENSHOT OUTPUT_DIR
set -u
program=$1
matcher=$2
out=$3
for tool in Xvfb openbox xdotool wmctrl import convert xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
# The limits below are for the released program; a sanitizer build runs
# slower and sets SLOWDOWN (3 there).
slowdown=${SLOWDOWN:-1}
limit() { awk -v s="$1" -v f="$slowdown" 'BEGIN { print s * f }'; }
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
start_x() { # WIDTH HEIGHT [DEPTH]
    start_virtual_x "$1" "$2" "$out" wm "${3:-24}"
    screen_w=$1
    screen_h=$2
}
stop_x() { stop_virtual_x; }
trap 'kill ${pid:-} 2>/dev/null; stop_x' EXIT

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

pid=
launch() { # ARGS...: starts tilewave with the default SIGINT disposition
    launched=$(now)
    # shellcheck disable=SC2086
    env --default-signal=INT ${launch_env:-} "$program" "$@" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
window_id() { xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1; }
wait_window() {
    for _ in $(seq 100); do
        win=$(window_id)
        [ -n "$win" ] && return 0
        sleep 0.05
    done
    return 1
}
# Waits up to SECONDS for tilewave to end; sets status.
wait_exit() {
    local limit=$1 start
    start=$(now)
    while kill -0 "$pid" 2>/dev/null; do
        if awk -v s="$(seconds_since "$start")" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
            status=timeout
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            return 1
        fi
        sleep 0.01
    done
    wait "$pid"
    status=$?
    ended_after=$(seconds_since "$start")
    return 0
}
focus() { xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"; }
screen_max() { import -window root -depth 8 "$out/probe.png" 2>/dev/null; convert "$out/probe.png" -format '%[fx:maxima]' info: 2>/dev/null; }

# A screenshot against the effect's frames from the time tilewave has run.
check_picture() { # NAME
    local shot="$out/$1.png" elapsed first last
    import -window root -depth 8 "$shot"
    elapsed=$(seconds_since "$launched")
    convert "$shot" -depth 8 "rgb:$out/$1.rgb"
    # Start-up (window, first frame) takes up to 1.5 s of the time run.
    first=$(awk -v e="$elapsed" -v l="$(limit 1.5)" 'BEGIN { f = int((e - l) * 70.086); print (f < 0 ? 0 : f) }')
    last=$(awk -v e="$elapsed" 'BEGIN { print int(e * 70.086) + 3 }')
    if result=$("$matcher" "$out/$1.rgb" "$screen_w" "$screen_h" "$first" "$last"); then
        pass "$1: $result ($elapsed s after start)"
    else
        fail "$1: $result (frames $first to $last, $elapsed s after start)"
    fi
}

end_with_sigint() { # NAME
    kill -INT "$pid"
    if wait_exit 1 && [ "$status" = 0 ]; then pass "$1: SIGINT ends it with status 0"; else fail "$1: SIGINT gave status $status"; fi
}

# --- The picture, at 4:3 and with bars ---------------------------------------
# Without a GPU the picture is scaled on the CPU; the renderer path (what a
# GPU runs) is taken too, through SDL's software renderer.
for run in "1024 768" "1280 720" "1280 720 renderer"; do
    set -- $run
    size="$1 $2"
    launch_env=
    [ "${3:-}" = renderer ] && launch_env=SDL_RENDER_DRIVER=software
    start_x $size
    launch
    shown=
    for _ in $(seq $((40 * slowdown))); do
        m=$(screen_max)
        if [ -n "$m" ] && awk -v m="$m" 'BEGIN { exit !(m > 0) }'; then shown=$(seconds_since "$launched"); break; fi
        sleep 0.05
    done
    if [ -n "$shown" ] && awk -v s="$shown" -v l="$(limit 1.0)" 'BEGIN { exit !(s < l) }'; then
        pass "first frame on the screen ${shown} s after start (${size/ /x})"
    else
        fail "no frame on the screen within 1 s (${size/ /x}): ${shown:-none}"
    fi
    sleep 1
    check_picture "picture-${size/ /x}${3:+-$3}"
    end_with_sigint "picture ${size/ /x}${3:+ $3}"
    stop_x
done
launch_env=

start_x 1024 768

# --- Keys ---------------------------------------------------------------------
for key in a Escape Return Down F1 space 7; do
    launch
    wait_window && sleep 0.3 && focus
    xdotool key "$key"
    if wait_exit "$(limit 0.5)" && [ "$status" = 0 ] && [ -z "$(window_id)" ]; then
        pass "key $key ends it in $ended_after s, status 0, window gone"
    else
        fail "key $key: status $status"
    fi
done

# --- Modifiers alone do nothing; Alt+Enter switches to a window and back -----
launch
wait_window && sleep 0.3 && focus
for mod in shift ctrl alt super Caps_Lock; do
    xdotool keydown "$mod"; sleep 0.15; xdotool keyup "$mod"
done
xdotool key Caps_Lock # and off again
sleep 0.4
if kill -0 "$pid" 2>/dev/null; then pass "Shift, Ctrl, Alt, Super and Caps Lock alone do not end it"; else fail "a modifier ended it"; fi
geometry() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }'; }
xdotool key alt+Return
sleep 0.8
windowed=$(geometry)
a=$(import -window "$win" -depth 8 rgb:- | md5sum); sleep 0.3; b=$(import -window "$win" -depth 8 rgb:- | md5sum)
if [ "$windowed" = "960x720" ] && [ "$a" != "$b" ] && kill -0 "$pid" 2>/dev/null; then
    pass "Alt+Enter gives a 960x720 window and the effect keeps running"
else
    fail "Alt+Enter: window $windowed, picture changing: $([ "$a" != "$b" ] && echo yes || echo no)"
fi
# Resized by hand, the window keeps 4:3; the side changed more leads.
xdotool windowsize "$win" 1000 600
sleep 0.8
first_resize=$(geometry)
xdotool windowsize "$win" 700 520
sleep 0.8
second_resize=$(geometry)
if [ "$first_resize" = "800x600" ] && [ "$second_resize" = "700x525" ]; then
    pass "a resized window keeps 4:3 (1000x600 gives $first_resize, 700x520 gives $second_resize)"
else
    fail "resized window: 1000x600 gives $first_resize, 700x520 gives $second_resize"
fi
focus
xdotool key alt+Return
sleep 0.8
if [ "$(geometry)" = "1024x768" ] && kill -0 "$pid" 2>/dev/null; then
    pass "Alt+Enter again gives fullscreen"
else
    fail "Alt+Enter back: window $(geometry)"
fi
focus
xdotool key q
if wait_exit "$(limit 0.5)" && [ "$status" = 0 ]; then pass "q ends it after the switches"; else fail "q after the switches: $status"; fi

# --- Ending without a key -------------------------------------------------------
launch
wait_window && sleep 0.3
wmctrl -c tilewave
if wait_exit 1 && [ "$status" = 0 ]; then pass "the window manager's close request ends it, status 0"; else fail "close request: $status"; fi
for signal in INT TERM; do
    launch
    wait_window && sleep 0.3
    kill -"$signal" "$pid"
    if wait_exit 1 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
        pass "SIG$signal ends it, status 0"
    else
        fail "SIG$signal: status $status"
    fi
done

# --- Arguments change nothing ------------------------------------------------------
long=$(head -c 100000 /dev/zero | tr '\0' x)
binary=$(printf '\001\002\377\376 \t*?$(echo hi)')
args_list=(one two three four five six seven eight nine ten --help -o /dev/null --fullscreen)
for case in many long binary; do
    case $case in
        many) launch "${args_list[@]}" ;;
        long) launch "$long" "$long" ;;
        binary) launch "$binary" "$binary$binary" ;;
    esac
    wait_window && sleep 1
    check_picture "arguments-$case"
    end_with_sigint "arguments ($case)"
done
stop_x

# --- A 16-bit display: SDL's renderer converts -------------------------------------
start_x 1024 768 16
launch
wait_window && sleep 1
m=$(screen_max)
kill -INT "$pid"
if wait_exit 1 && [ "$status" = 0 ] && [ -n "$m" ] && awk -v m="$m" 'BEGIN { exit !(m > 0) }'; then
    pass "runs on a 16-bit display and ends with status 0"
else
    fail "16-bit display: status $status, picture maximum ${m:-none}"
fi
stop_x

# --- No display -----------------------------------------------------------------
start=$(now)
env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:9876 "$program" >"$out/stdout" 2>"$out/stderr"
status=$?
took=$(seconds_since "$start")
lines=$(wc -l <"$out/stderr")
if [ "$status" -ne 0 ] && [ "$status" -ne 127 ] && [ "$lines" -eq 1 ] &&
    grep -q '^tilewave: cannot open the display' "$out/stderr" &&
    awk -v t="$took" -v l="$(limit 1)" 'BEGIN { exit !(t < l) }'; then
    pass "no display: status $status in $took s: $(cat "$out/stderr")"
else
    fail "no display: status $status, $lines lines, $took s: $(cat "$out/stderr")"
fi

echo "window_e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

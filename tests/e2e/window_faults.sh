#!/usr/bin/env bash
# The window program under faults it does not cause: its window destroyed
# from outside, the X server going away, too little memory. Every exit with
# status 1 says why in one line; a destroyed window ends it like a close.
# usage: window_faults.sh TILEWAVE OUTPUT_DIR [SCENARIO]
# SCENARIO is one of those listed in `scenarios` below (each in its own
# folder under OUTPUT_DIR); without it, all of them. MEMORY_SWEEP=0 leaves
# out the memory limits from all of them (a sanitizer build reserves more
# address space than any limit leaves).
set -u
program=$1
out=$2
scenario=${3:-all}
for tool in Xvfb openbox xdotool wmctrl xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
pid=
trap 'signal_children ${pid:-}; stop_virtual_x' EXIT

message='Error no haq y memoria suficiente en linea 15'

launch() { # [ENV...]: tilewave in the background, SIGINT at its default
    env --default-signal=INT "$@" "$program" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
# The program has ended, or something other than black shows in the middle
# of the 1024 x 768 screen: it has its images and presents frames.
showing_or_gone() { gone "$pid" || screen_lit 200x200+412+284; }
windowed() { [ "$(xdotool getwindowgeometry "$win" 2>/dev/null | awk '/Geometry/ { print $2 }')" != 1024x768 ]; }
shown_output() { printf 'stdout [%s] stderr [%s]' "$(head -c 300 "$out/stdout")" "$(head -c 600 "$out/stderr")"; }
# Exit status 1 comes with one line: on standard error, or the out-of-memory
# message for the second image alone on standard output.
says_why_in_one_line() {
    if [ -s "$out/stdout" ]; then
        [ "$(cat "$out/stdout")" = "$message" ] && [ ! -s "$out/stderr" ]
    else
        [ "$(wc -l <"$out/stderr")" -eq 1 ] && [ "$(wc -c <"$out/stderr")" -gt 11 ] &&
            grep -q '^tilewave: ' "$out/stderr"
    fi
}

# --- The window destroyed from outside ---------------------------------------------
# Fullscreen, as a window after Alt+Enter, and through SDL's renderer.
destroyed() { # RUN
    local run=$1
    start_virtual_x 1024 768 "$out" wm || exit 1
    if [ "$run" = renderer ]; then launch SDL_RENDER_DRIVER=software; else launch; fi
    if ! wait_window 5; then
        fail "$run: no window"
        kill -KILL "$pid" 2>/dev/null
        stop_virtual_x
        return
    fi
    poll 5 showing_or_gone
    if [ "$run" = windowed ]; then
        focus
        alt_enter poll 5 windowed || fail "$run: Alt+Enter gave no window"
    fi
    xdotool windowclose "$win"
    if wait_exit 5 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ] && [ ! -s "$out/stdout" ]; then
        pass "$run: the window destroyed from outside ends it, status 0, nothing printed"
    else
        fail "$run: window destroyed from outside: status $status, $(shown_output)"
    fi
    stop_virtual_x
}
scenario_destroyed_fullscreen() { destroyed fullscreen; }
scenario_destroyed_windowed() { destroyed windowed; }
scenario_destroyed_renderer() { destroyed renderer; }

# --- The X server goes away ------------------------------------------------------------
scenario_server_gone() {
    start_virtual_x 1024 768 "$out" wm || exit 1
    local server=${virtual_x_pids%% *}
    launch
    if wait_window 5; then
        poll 5 showing_or_gone
        kill -TERM "$server"
        if wait_exit 5 && [ "$status" = 1 ] && says_why_in_one_line; then
            pass "X server gone: status 1 and one line: $(cat "$out/stderr")"
        else
            fail "X server gone: status $status, $(shown_output)"
        fi
    else
        fail "X server gone: no window"
    fi
    stop_virtual_x
}

# --- Too little memory -------------------------------------------------------------------
# An address-space limit from where the program can just be loaded upwards:
# every exit with status 1 must say why in one line. The loader's own
# failure (127) and an abort inside Xlib or xcb (134) are beyond the
# program and reported as notes.
limited() { # KB [ENV...]: tilewave under an address-space limit
    local kb=$1
    shift
    (ulimit -v "$kb" && exec env --default-signal=INT "$@" "$program") >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
no_display=(env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:9876)
# Sets loadable to the lowest limit (in steps of 500 kB) under which the
# program gets past the loader.
find_loadable() {
    local kb
    loadable=
    for kb in $(seq 8000 500 64000); do
        limited "$kb" "${no_display[@]}"
        wait_exit 5
        [ "$status" != 127 ] && { loadable=$kb; break; }
    done
    if [ -z "$loadable" ]; then
        fail "memory: tilewave could not be loaded under any limit up to 64 MB"
        summary window_faults
        exit 1
    fi
    echo "tilewave loads from a limit of about $loadable kB"
}

# sweep NAME FROM TO STEP READY [ENV...]: counts the outcomes. A run for
# which READY holds within 10 s (it shows its picture, or it has ended) has
# got its memory and is ended with SIGINT (once the window is there, SIGINT
# is the program's to handle).
sweep() {
    local name=$1 from=$2 to=$3 step=$4 ready=$5 kb
    shift 5
    ones=0
    ran=0
    for kb in $(seq "$from" "$step" "$to"); do
        limited "$kb" "$@"
        poll 10 "$ready"
        kill -INT "$pid" 2>/dev/null
        wait_exit 5
        case $status in
        0)
            ran=$((ran + 1))
            [ -s "$out/stderr" ] && fail "$name, $kb kB: status 0 with $(shown_output)"
            ;;
        1)
            ones=$((ones + 1))
            says_why_in_one_line || fail "$name, $kb kB: status 1 with $(shown_output)"
            ;;
        127) ;;
        134)
            echo "note: $name, $kb kB: aborted inside the X libraries: $(head -n 4 "$out/stderr" | tr '\n' '|')"
            ;;
        *)
            fail "$name, $kb kB: status $status, $(shown_output)"
            ;;
        esac
    done
}
ended() { gone "$pid"; }
scenario_memory_no_display() {
    find_loadable
    local before=$failed
    sweep "no display" $((loadable - 1000)) $((loadable + 3000)) 100 ended "${no_display[@]}"
    if [ "$failed" -eq "$before" ] && [ "$ones" -gt 0 ]; then
        pass "no display: $ones exits with status 1 under a memory limit, each with one line"
    else
        [ "$ones" -gt 0 ] || fail "no display: no limit made it run out of memory"
    fi
}
scenario_memory_display() {
    find_loadable
    start_virtual_x 1024 768 "$out" wm || exit 1
    local before=$failed
    sweep "display" "$loadable" $((loadable + 8000)) 200 showing_or_gone
    if [ "$failed" -eq "$before" ] && [ "$ones" -gt 0 ] && [ "$ran" -gt 0 ]; then
        pass "display: $ones exits with status 1 under a memory limit, each with one line; $ran runs got their memory"
    else
        [ "$ones" -gt 0 ] || fail "display: no limit made it run out of memory"
        [ "$ran" -gt 0 ] || fail "display: no limit let it run"
    fi
    stop_virtual_x
}

scenarios=(destroyed-fullscreen destroyed-windowed destroyed-renderer server-gone)
if [ "${MEMORY_SWEEP:-1}" != 0 ]; then
    scenarios+=(memory-no-display memory-display)
elif [[ "$scenario" = memory-* ]]; then
    echo "skipped: MEMORY_SWEEP=0 leaves out the memory limits"
    exit 77
fi
run_scenarios window_faults "$scenario" "${scenarios[@]}"

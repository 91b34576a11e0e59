#!/usr/bin/env bash
# The window program under faults it does not cause: its window destroyed
# from outside, the X server going away, too little memory. Every exit with
# status 1 says why in one line; a destroyed window ends it like a close.
# usage: window_faults.sh TILEWAVE OUTPUT_DIR
# MEMORY_SWEEP=0 leaves out the memory limits (a sanitizer build reserves
# more address space than any limit leaves).
set -u
program=$1
out=$2
for tool in Xvfb openbox xdotool wmctrl xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
slowdown=${SLOWDOWN:-1}
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
pid=
trap 'kill ${pid:-} 2>/dev/null; stop_virtual_x' EXIT

message='Error no haq y memoria suficiente en linea 15'

launch() { # [ENV...]: tilewave in the background, SIGINT at its default
    env --default-signal=INT "$@" "$program" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
window_id() { xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1; }
wait_window() {
    for _ in $(seq $((100 * slowdown))); do
        win=$(window_id)
        [ -n "$win" ] && return 0
        sleep 0.05
    done
    return 1
}
# Waits up to SECONDS for tilewave to end; sets status ("timeout" when it
# had to be killed).
wait_exit() {
    for _ in $(seq $(($1 * 20 * slowdown))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        status=timeout
        return 1
    fi
    wait "$pid"
    status=$?
}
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
start_virtual_x 1024 768 "$out" wm || exit 1
for run in fullscreen windowed renderer; do
    if [ "$run" = renderer ]; then launch SDL_RENDER_DRIVER=software; else launch; fi
    if ! wait_window; then
        fail "$run: no window"
        kill -KILL "$pid" 2>/dev/null
        continue
    fi
    sleep 0.5
    if [ "$run" = windowed ]; then
        xdotool windowactivate --sync "$win" 2>/dev/null
        xdotool key alt+Return
        sleep 0.8
    fi
    xdotool windowclose "$win"
    if wait_exit 5 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ] && [ ! -s "$out/stdout" ]; then
        pass "$run: the window destroyed from outside ends it, status 0, nothing printed"
    else
        fail "$run: window destroyed from outside: status $status, $(shown_output)"
    fi
done
stop_virtual_x

# --- The X server goes away ------------------------------------------------------------
start_virtual_x 1024 768 "$out" wm || exit 1
server=${virtual_x_pids%% *}
launch
if wait_window; then
    sleep 0.5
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

# --- Too little memory -------------------------------------------------------------------
# An address-space limit from where the program can just be loaded upwards:
# every exit with status 1 must say why in one line. The loader's own
# failure (127) and an abort inside Xlib or xcb (134) are beyond the
# program and reported as notes.
if [ "${MEMORY_SWEEP:-1}" = 0 ]; then
    echo "window_faults: $passed passed, $failed failed (memory limits left out)"
    [ "$failed" -eq 0 ]
    exit
fi
limited() { # KB [ENV...]: tilewave under an address-space limit
    local kb=$1
    shift
    (ulimit -v "$kb" && exec env --default-signal=INT "$@" "$program") >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
no_display=(env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:9876)
loadable=
for kb in $(seq 8000 500 64000); do
    limited "$kb" "${no_display[@]}"
    wait_exit 5
    [ "$status" != 127 ] && { loadable=$kb; break; }
done
if [ -z "$loadable" ]; then
    fail "memory: tilewave could not be loaded under any limit up to 64 MB"
    exit 1
fi
echo "tilewave loads from a limit of about $loadable kB"

# sweep NAME FROM TO STEP [ENV...]: counts the outcomes. A run whose window
# has been up for half a second has got its memory and is ended with SIGINT
# (once the window is there, SIGINT is the program's to handle).
sweep() {
    local name=$1 from=$2 to=$3 step=$4
    shift 4
    ones=0
    ran=0
    for kb in $(seq "$from" "$step" "$to"); do
        limited "$kb" "$@"
        for _ in $(seq $((200 * slowdown))); do
            kill -0 "$pid" 2>/dev/null || break
            if [ -n "$(window_id)" ]; then
                sleep 0.5
                break
            fi
            sleep 0.05
        done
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
before=$failed
sweep "no display" $((loadable - 1000)) $((loadable + 3000)) 100 "${no_display[@]}"
if [ "$failed" -eq "$before" ] && [ "$ones" -gt 0 ]; then
    pass "no display: $ones exits with status 1 under a memory limit, each with one line"
else
    [ "$ones" -gt 0 ] || fail "no display: no limit made it run out of memory"
fi

start_virtual_x 1024 768 "$out" wm || exit 1
before=$failed
sweep "display" "$loadable" $((loadable + 8000)) 200
if [ "$failed" -eq "$before" ] && [ "$ones" -gt 0 ] && [ "$ran" -gt 0 ]; then
    pass "display: $ones exits with status 1 under a memory limit, each with one line; $ran runs got their memory"
else
    [ "$ones" -gt 0 ] || fail "display: no limit made it run out of memory"
    [ "$ran" -gt 0 ] || fail "display: no limit let it run"
fi
stop_virtual_x

echo "window_faults: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

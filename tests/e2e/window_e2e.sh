#!/usr/bin/env bash
# The real program in a real window: a virtual X server with a window
# manager, keys pressed with xdotool, screenshots compared with the effect's
# own frames. Waits are polls with generous limits; the one timing claim,
# the first frame soon after the window appears, is measured from the
# window's mapping, which the program answers with its first frame.
# usage: window_e2e.sh TILEWAVE MATCH_SCREENSHOT OUTPUT_DIR [SCENARIO]
# SCENARIO is one of those listed in `scenarios` below (each with its own X
# server and its own folder under OUTPUT_DIR); without it, all of them.
set -u
program=$1
matcher=$2
out=$3
scenario=${4:-all}
for tool in Xvfb openbox xdotool wmctrl import convert xdpyinfo xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
# The limits below are for the released program; a sanitizer build runs
# slower and sets SLOWDOWN (3 there).
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
# shellcheck source=../lib/screens.sh
. "$(dirname "$0")/../lib/screens.sh"
start_x() { # WIDTH HEIGHT [DEPTH]
    start_virtual_x "$1" "$2" "$out" wm "${3:-24}"
    screen_w=$1
    screen_h=$2
}
stop_x() { stop_virtual_x; }
trap 'signal_children ${pid:-}; stop_x' EXIT

pid=
launch() { # ARGS...: starts tilewave with the default SIGINT disposition
    launched=$(now)
    # shellcheck disable=SC2086
    env --default-signal=INT ${launch_env:-} "$program" "$@" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
window_id() { xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1; }
# The window's place on the screen: "X Y W H" of its own area, frame left out.
geometry() { window_area "$win"; }
# The frame the window manager draws around it: "LEFT RIGHT TOP BOTTOM".
frame_extents() { xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | awk -F' = ' 'NF == 2 { gsub(",", ""); print $2 }'; }
# Something other than black in the middle of the screen; centre_lit_when_tried
# also sets tried_at to the time the screenshot began.
centre_lit_when_tried() { tried_at=$(now); centre_lit; }
centre_lit() { screen_lit "200x200+$((screen_w / 2 - 100))+$((screen_h / 2 - 100))"; }

# A screenshot of the whole screen against the effect's frames, inside the
# window's own area: polled until it matches (a resized window shows its new
# size from the next frame on) or until the limit. Sets frame_shown.
# The matcher tries the frames of its range from the last down, so its work
# is the distance from the range's end to the frame shown. A program that is
# late (a busy machine, a sanitizer build) falls ever further behind the
# refreshes since its start; it cannot run ahead of them. So once a frame F
# has been seen in a screenshot begun at time S (paced_from="F S", set by
# state), the frame now shown is no later than F plus the refreshes since S,
# and the frames from F up are tried first, a few hundred at a time.
paced_from=
match_once() { # NAME [MATCHER OPTIONS...]
    local name=$1 before after last shot_at from to
    shift
    before=$(geometry)
    shot_at=$(now)
    import -window root -depth 8 "rgb:$out/$name.rgb" 2>/dev/null || return 1
    after=$(geometry)
    [ -n "$before" ] && [ "$before" = "$after" ] || { result="window moving: $before, then $after"; return 1; }
    # The frame number can be no later than the refreshes since the start.
    last=$(awk -v e="$(seconds_since "$launched")" 'BEGIN { print int(e * 70.086) + 3 }')
    if [ -n "$paced_from" ]; then
        read -r from to <<<"$paced_from"
        to=$(awk -v f="$from" -v e="$(seconds_since "$to")" -v l="$last" \
            'BEGIN { t = f + int(e * 70.086) + 5; print t < l ? t : l }')
        last=$to
        for ((; from <= last; from += 300)); do
            to=$((from + 299 < last ? from + 299 : last))
            # shellcheck disable=SC2086
            result=$("$matcher" "$out/$name.rgb" "$screen_w" "$screen_h" "$from" "$to" --area $after "$@") &&
                break
        done
    fi
    # Nothing in those: the whole range, which also names the closest frame.
    if [ -z "$paced_from" ] || [ "$from" -gt "$last" ]; then
        # shellcheck disable=SC2086
        result=$("$matcher" "$out/$name.rgb" "$screen_w" "$screen_h" 0 "$last" --area $after "$@") ||
            return 1
    fi
    shown_at=$shot_at
    frame_shown=$(echo "$result" | sed -n 's/.*; frame \([0-9]*\):.*/\1/p')
}
check_window() { # NAME [MATCHER OPTIONS...]
    check_screen "$1" "$1" match_once "$@"
}

end_with_sigint() { # NAME
    kill -INT "$pid"
    if wait_exit 3 && [ "$status" = 0 ]; then pass "$1: SIGINT ends it with status 0"; else fail "$1: SIGINT gave status $status"; fi
}

# The path that presents the frames, as the program names it under
# TILEWAVE_DEBUG_PRESENTATION.
debug=TILEWAVE_DEBUG_PRESENTATION=1
declare -A path_env=(
    [cpu]="$debug"
    [software]="$debug SDL_RENDER_DRIVER=software"
    [opengl]="$debug SDL_RENDER_DRIVER=opengl LIBGL_ALWAYS_SOFTWARE=1"
    # Set but empty: as if unset, the path chosen without it.
    [cpu-empty-driver]="$debug SDL_RENDER_DRIVER="
)
# Mesa's driver is unloaded before a sanitizer build's leak check, which then
# finds its allocations with no module to suppress them by: no leak check on
# the OpenGL path.
[ -n "${LSAN_OPTIONS:-}" ] && path_env[opengl]+=" LSAN_OPTIONS=$LSAN_OPTIONS:detect_leaks=0"
declare -A path_line=(
    [cpu]='presentation: CPU scaler into the window surface'
    [software]='presentation: software renderer, with target texture'
    [opengl]='presentation: opengl renderer (llvmpipe'
    [cpu-empty-driver]='presentation: CPU scaler into the window surface'
)
# SDL's software renderer smooths its own way: its blended pixels are only
# checked to lie between the greys they blend. The CPU scaler rounds each
# pixel once, to the nearest level: its blended pixels within a level of the
# model.
declare -A path_match=([cpu]="--blend-tolerance 1" [software]="--smoothing any" [opengl]=""
                       [cpu-empty-driver]="--blend-tolerance 1")
check_path() { # NAME PATH: that path, and nothing else on standard error
    if grep -qF "${path_line[$2]}" "$out/stderr" && [ "$(wc -l <"$out/stderr")" -eq 1 ]; then
        pass "$1: presented by the $2 path"
    else
        fail "$1: not the $2 path: $(cat "$out/stderr")"
    fi
}

# --- The first frame, and the picture at 4:3 with bars ------------------------
# Without a GPU the picture is scaled on the CPU; SDL's software renderer
# takes the renderer path that a GPU runs.
first_frame() { # SIZE PATH
    launch_env=${path_env[$2]}
    launch
    if ! wait_window 5; then
        fail "no window within $(limit 5) s ($1, $2)"
        return
    fi
    local mapped shown_at
    mapped=$(now)
    if poll 5 centre_lit_when_tried; then
        # Measured to the start of the screenshot that saw it: how long the
        # screenshot takes on a busy machine does not count against the
        # program.
        shown_at=$(awk -v a="$mapped" -v b="$tried_at" 'BEGIN { printf "%.3f", b - a }')
    fi
    # A frame that comes, but late, on a machine busier than its cores is
    # left unjudged: the machine, not the program, may have made it late.
    local within
    within=$(limit 1.0)
    if [ -n "${shown_at:-}" ] && awk -v s="$shown_at" -v l="$within" 'BEGIN { exit !(s < l) }'; then
        pass "first frame ${shown_at} s after the window appeared ($1, $2; limit $within s)"
    elif [ -n "${shown_at:-}" ] && busy_machine; then
        unjudged "first frame ${shown_at} s after the window appeared ($1, $2; limit $within s), on a machine busier than its cores (load $load)"
    else
        fail "no frame within $within s of the window appearing ($1, $2): ${shown_at:-none}"
    fi
    # shellcheck disable=SC2086
    check_window "picture-$1-$2" ${path_match[$2]}
    check_path "picture $1" "$2"
    end_with_sigint "picture $1 $2"
    launch_env=
}
scenario_picture_cpu() {
    start_x 1280 720
    first_frame 1280x720 cpu
    stop_x
    start_x 1024 768
    first_frame 1024x768 cpu-empty-driver
    stop_x
}
scenario_picture_software() {
    start_x 1280 720
    first_frame 1280x720 software
    stop_x
}

# --- Keys -------------------------------------------------------------------------
# An OpenGL renderer has SDL make its X window anew after the first one
# shows, so the window is found again once the picture is lit.
wait_ready() { wait_window 5 && poll 5 centre_lit && window_named '^tilewave$' && focus; }
scenario_keys() {
    start_x 1024 768
    local key
    for key in a Escape Return Down F1 space 7; do
        launch
        wait_ready
        xdotool key "$key"
        if wait_exit 3 && [ "$status" = 0 ] && [ -z "$(window_id)" ]; then
            pass "key $key ends it in $ended_after s, status 0, window gone"
        else
            fail "key $key: status $status"
        fi
    done
    stop_x
}

# --- Modifiers alone do nothing -----------------------------------------------------
scenario_modifiers() {
    start_x 1024 768
    launch
    wait_ready
    local mod
    for mod in shift ctrl alt super Caps_Lock; do
        xdotool keydown "$mod"; sleep 0.15; xdotool keyup "$mod"
    done
    xdotool key Caps_Lock # and off again
    # Nothing to poll for when nothing is to happen: a key would end the loop
    # within a frame, so 0.4 s is many frames.
    sleep 0.4
    if child_runs "$pid"; then pass "Shift, Ctrl, Alt, Super and Caps Lock alone do not end it"; else fail "a modifier ended it"; fi
    focus
    xdotool key q
    if wait_exit 3 && [ "$status" = 0 ]; then pass "q ends it after the modifiers"; else fail "q after the modifiers: $status"; fi
    stop_x
}

# --- Ending without a key -------------------------------------------------------
scenario_ending() {
    start_x 1024 768
    launch
    wait_ready
    wmctrl -c tilewave
    if wait_exit 3 && [ "$status" = 0 ]; then pass "the window manager's close request ends it, status 0"; else fail "close request: $status"; fi
    local signal
    # Each ends it as a key does: status 0, and the display as it was (the
    # fullscreen window gone, the screen's size unchanged).
    local signal size_before
    size_before=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
    for signal in INT TERM HUP; do
        launch
        wait_ready
        kill -"$signal" "$pid"
        if wait_exit 3 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ] && [ -z "$(window_id)" ] &&
            [ "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" = "$size_before" ]; then
            pass "SIG$signal ends it, status 0, window gone, screen $size_before"
        else
            fail "SIG$signal: status $status, window ${win:-?} $(window_id), $(head -c 300 "$out/stderr")"
        fi
    done
    # Started with SIGHUP ignored (as nohup starts it), it stays ignored.
    launch_env=--ignore-signal=HUP
    launch
    launch_env=
    wait_ready
    kill -HUP "$pid"
    # Nothing to poll for when nothing is to happen: a signal that counts
    # ends it within a frame, so 0.4 s is many frames.
    sleep 0.4
    if child_runs "$pid"; then pass "SIGHUP ignored at the start stays ignored"; else fail "SIGHUP ignored at the start ended it"; fi
    end_with_sigint "after an ignored SIGHUP"
    stop_x
}

# --- The session bus ------------------------------------------------------------------
# Where no session bus runs, SDL's D-Bus connection would start one with
# dbus-launch, a daemon that outlives the effect: it is never run. A bus that
# runs at $XDG_RUNTIME_DIR/bus is the one connected to.
scenario_session_bus() {
    command -v strace >/dev/null && command -v dbus-daemon >/dev/null ||
        { echo "skipped: strace or dbus-daemon is not installed"; exit 77; }
    start_x 1024 768
    local trace=$out/strace.log runtime=$out/runtime bus_pid
    # The program under strace: each exec and connection of it and its children.
    bus_run() { # NAME [ENV OPTIONS...]: sets the trace
        local name=$1
        shift
        rm -f "$trace"
        # A sanitizer build's leak check cannot run under a tracer: none here.
        launch_env="-u DBUS_SESSION_BUS_ADDRESS $* ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -e trace=execve,connect -o $trace"
        launch
        if wait_ready; then
            xdotool key q
            wait_exit 5
        else
            fail "$name: no window: $(head -c 300 "$out/stderr")"
        fi
        launch_env=
    }
    bus_run "no bus" -u XDG_RUNTIME_DIR
    if [ -s "$trace" ] && ! grep -q 'execve("[^"]*dbus-launch"' "$trace" && [ "$status" = 0 ]; then
        pass "no session bus: dbus-launch is never run, status 0"
    else
        fail "no session bus: status $status, $(grep -c 'dbus-launch' "$trace" 2>/dev/null) runs of dbus-launch"
    fi
    rm -rf "$runtime"
    mkdir -m 700 "$runtime"
    dbus-daemon --session --address="unix:path=$runtime/bus" --nofork --nopidfile 2>"$out/bus.log" &
    bus_pid=$!
    poll 5 test -S "$runtime/bus"
    bus_run "a bus" XDG_RUNTIME_DIR="$runtime"
    kill "$bus_pid" 2>/dev/null
    wait "$bus_pid" 2>/dev/null
    if grep -qF "sun_path=\"$runtime/bus\"" "$trace" && ! grep -q 'execve("[^"]*dbus-launch"' "$trace" &&
        [ "$status" = 0 ]; then
        pass "a session bus at \$XDG_RUNTIME_DIR/bus is the one connected to, status 0"
    else
        fail "a session bus at \$XDG_RUNTIME_DIR/bus: status $status, not connected to: $(grep -c connect "$trace" 2>/dev/null) connections"
    fi
    stop_x
}

# --- Arguments change nothing ------------------------------------------------------
scenario_arguments() {
    start_x 1024 768
    local long binary args_list case
    long=$(head -c 100000 /dev/zero | tr '\0' x)
    binary=$(printf '\001\002\377\376 \t*?$(echo hi)')
    args_list=(one two three four five six seven eight nine ten --help -o /dev/null --fullscreen)
    for case in many long binary; do
        case $case in
            many) launch "${args_list[@]}" ;;
            long) launch "$long" "$long" ;;
            binary) launch "$binary" "$binary$binary" ;;
        esac
        wait_window 5
        check_window "arguments-$case"
        end_with_sigint "arguments ($case)"
    done
    stop_x
}

# --- Every window state, on each presentation path ----------------------------------
# Fullscreen, Alt+Enter to a window, maximised, resized wide, tall and tiny
# (to whatever the window manager grants), and fullscreen again: in each the
# picture is the largest 4:3 box of the window's actual size, centred, with
# black bars, and shows a frame of the effect later than the one before.
changed_from() { [ -n "$(geometry)" ] && [ "$(geometry)" != "$1" ]; }
sized() { # WxH: the window's own area is that size
    local g
    read -r -a g <<<"$(geometry)"
    [ "${g[2]:-}x${g[3]:-}" = "$1" ]
}
maximised() { xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_VERT; }
frame_before=-1
state() { # PATH NAME [MATCHER OPTIONS...]
    local path=$1 name=$2
    shift 2
    # shellcheck disable=SC2086
    check_window "$path-$name" ${path_match[$path]:-} "$@" || return
    if [ "$frame_shown" -gt "$frame_before" ]; then
        frame_before=$frame_shown
        paced_from="$frame_shown $shown_at"
    else
        fail "$path-$name: frame $frame_shown is not later than frame $frame_before"
    fi
}
# The window and its frame lie inside the usable area (the desktop less
# docks: the work area the window manager announces). Sets placement.
inside_work_area() {
    local area frame g
    read -r -a area <<<"$(xprop -root _NET_WORKAREA | awk -F' = ' '{ gsub(",", ""); print $2 }')"
    read -r -a frame <<<"$(frame_extents)"
    read -r -a g <<<"$(geometry)"
    placement="the ${g[2]:-?}x${g[3]:-?} window at ${g[0]:-?},${g[1]:-?} with frame ${frame[*]} (left right top bottom), work area ${area[*]:0:4}"
    [ "${#g[@]}" -eq 4 ] && [ "${#frame[@]}" -eq 4 ] &&
        [ $((g[0] - frame[0])) -ge "${area[0]}" ] && [ $((g[1] - frame[2])) -ge "${area[1]}" ] &&
        [ $((g[0] + g[2] + frame[1])) -le $((area[0] + area[2])) ] &&
        [ $((g[1] + g[3] + frame[3])) -le $((area[1] + area[3])) ]
}
fits_work_area() { # NAME
    if poll 5 inside_work_area; then pass "$1: fits: $placement"; else fail "$1: does not fit: $placement"; fi
}
window_states() { # PATH
    local path=$1 full
    launch_env=${path_env[$path]}
    launch
    wait_ready
    frame_before=-1
    paced_from=
    full=$(geometry)
    [ "$full" = "0 0 $screen_w $screen_h" ] || fail "$path: fullscreen window is $full"
    state "$path" fullscreen
    alt_enter poll 10 changed_from "$full"
    fits_work_area "$path: Alt+Enter"
    state "$path" windowed
    local windowed
    windowed=$(geometry)
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    poll 5 maximised && poll 5 changed_from "$windowed"
    state "$path" maximised
    local maximised_at
    maximised_at=$(geometry)
    wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
    poll 5 eval '! maximised' && poll 5 changed_from "$maximised_at"
    for size in 1800x600 400x900 200x150; do
        local before
        before=$(geometry)
        xdotool windowsize "$win" "${size%x*}" "${size#*x}"
        poll 5 changed_from "$before"
        state "$path" "resized-$size"
    done
    # The window manager keeps the minimum size the program asks for.
    read -r -a tiny <<<"$(geometry)"
    if [ "${tiny[2]:-0}" -ge 320 ] && [ "${tiny[3]:-0}" -ge 240 ]; then
        pass "$path: 200x150 asked, ${tiny[2]:-0}x${tiny[3]:-0} given: the minimum of 320x240 holds"
    else
        fail "$path: 200x150 asked, ${tiny[2]:-0}x${tiny[3]:-0} given, under the minimum of 320x240"
    fi
    focus
    alt_enter poll 5 eval '[ "$(geometry)" = "$full" ]'
    state "$path" fullscreen-again
    # And Alt+Enter once more: the size the window last had. On the way
    # the window manager and SDL can each move and size the window: the size
    # is polled for, and judged once a frame has been drawn at a size that
    # held through a screenshot.
    focus
    alt_enter poll 10 sized "${tiny[2]:-0}x${tiny[3]:-0}"
    state "$path" windowed-again
    poll 5 sized "${tiny[2]:-0}x${tiny[3]:-0}"
    read -r -a back <<<"$(geometry)"
    if [ "${back[2]:-?}x${back[3]:-?}" = "${tiny[2]:-0}x${tiny[3]:-0}" ]; then
        pass "$path: Alt+Enter brings back the last windowed size, ${back[2]:-?}x${back[3]:-?}"
    else
        local ended=
        child_runs "$pid" || ended=", and the program has ended"
        fail "$path: Alt+Enter gave ${back[2]:-?}x${back[3]:-?}, not the last windowed size ${tiny[2]:-0}x${tiny[3]:-0}$ended"
    fi
    focus
    xdotool key q
    if wait_exit 3 && [ "$status" = 0 ]; then pass "$path: q ends it after the window states"; else fail "$path: q after the window states: $status"; fi
    check_path "$path window states" "$path"
    launch_env=
}
scenario_states_cpu() { start_x 1920 1080; window_states cpu; stop_x; }
scenario_states_software() { start_x 1920 1080; window_states software; stop_x; }
scenario_states_opengl() { start_x 1920 1080; window_states opengl; stop_x; }

# --- A 16-bit display on a small screen: SDL's renderer converts -----------------------
# Greys as the display keeps them (RGB565); the first window is made smaller
# to fit the 800 x 600 screen with its frame.
scenario_16_bit() {
    start_x 800 600 16
    launch_env=$debug
    launch
    wait_ready
    frame_before=-1
    paced_from=
    state 16-bit fullscreen --depth 565 --smoothing any
    local full
    full=$(geometry)
    alt_enter poll 5 changed_from "$full"
    # The frame is known only once the window has one; the size follows it.
    fits_work_area "16-bit: Alt+Enter on an 800x600 screen"
    state 16-bit windowed --depth 565 --smoothing any
    check_path "16-bit" software
    end_with_sigint "16-bit display"
    launch_env=
    stop_x
}

# --- No display -----------------------------------------------------------------
# $DISPLAY unset, and naming a server that is not there: one line that names
# $DISPLAY, its value, and what to do; status 1, promptly.
scenario_no_display() {
    local start took case
    local -A wanted=(
        [unset]='tilewave: cannot open the display: $DISPLAY is not set: run it in a graphical session, or set DISPLAY to an X server'"'"'s display (DISPLAY=:0)'
        [absent]="tilewave: cannot open the display: no X server can be reached at \$DISPLAY ':9876': start it, or set DISPLAY to one that runs"
    )
    for case in unset absent; do
        start=$(now)
        if [ "$case" = unset ]; then
            env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u DISPLAY "$program" >"$out/stdout" 2>"$out/stderr"
        else
            env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=:9876 "$program" >"$out/stdout" 2>"$out/stderr"
        fi
        status=$?
        took=$(seconds_since "$start")
        if [ "$status" = 1 ] && [ "$(cat "$out/stderr")" = "${wanted[$case]}" ] && [ ! -s "$out/stdout" ] &&
            awk -v t="$took" -v l="$(limit 5)" 'BEGIN { exit !(t < l) }'; then
            pass "no display ($case): status 1 in $took s: $(cat "$out/stderr")"
        else
            fail "no display ($case): status $status, $took s: [$(head -c 400 "$out/stderr")], wanted [${wanted[$case]}]"
        fi
    done
}

scenarios=(picture-cpu picture-software keys modifiers ending session-bus arguments states-cpu
           states-software states-opengl 16-bit no-display)
run_scenarios "window_e2e" "$scenario" "${scenarios[@]}"

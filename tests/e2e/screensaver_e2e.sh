#!/usr/bin/env bash
# tilewave-screensaver on a virtual X server without a window manager, as
# xscreensaver runs it: drawing into a window another program made (given
# with --window-id, hexadecimal or decimal, or in XSCREENSAVER_WINDOW) and
# following its size, into the root window, into a window of its own; each
# screenshot compared with the effect's own frames. It maps no window of its
# own when given one, reads no keys, ends on SIGTERM, SIGINT and SIGHUP
# promptly with status 0 and leaves the window as it found it; bad ids, no
# display and a vanished X server are one line and status 1.
# usage: screensaver_e2e.sh TILEWAVE_SCREENSAVER HOST_WINDOW MATCH_SCREENSHOT OUTPUT_DIR VERSION
set -u
program=$1
host_program=$2
matcher=$3
out=$4
version=$5
for tool in Xvfb xdotool import convert xdpyinfo xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"

# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
# shellcheck source=../lib/screens.sh
. "$(dirname "$0")/../lib/screens.sh"
pid=
host_pid=
trap 'signal_children ${pid:-} ${host_pid:-}; stop_virtual_x' EXIT
screen_w=1024
screen_h=768
start_virtual_x "$screen_w" "$screen_h" "$out" || exit 1

launch() { # [ENV=VALUE...] -- ARGS...: the hack in the background
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    launched=$(now)
    env "${envs[@]}" "$program" "$@" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
running() { child_runs "$pid"; }

new_host() { # WIDTH HEIGHT: a window of another program; sets host and pixmap
    # The ids of the host before would be read before the new one
    # truncates the file.
    rm -f "$out/host"
    "$host_program" "$1" "$2" >"$out/host" &
    host_pid=$!
    poll 5 test -s "$out/host"
    read -r host pixmap <"$out/host"
}
end_host() { kill "$host_pid" 2>/dev/null; wait "$host_pid" 2>/dev/null; host_pid=; }
# Everything X tells of a window (its attributes, properties and hints) but
# the event masks of the clients that are connected at the moment.
described() { # WINDOW
    xwininfo -all -id "$1" 2>&1 | grep -v -e 'event mask' -e 'wants these events' -e 'Do not propagate'
    xprop -id "$1" 2>&1
}
# The top-level windows that are mapped, one id a line.
viewable_top_levels() {
    xwininfo -root -children | awk '/^ +0x/ { print $1 }' | while read -r w; do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"
    done | sort
}

# The screenshot against the effect's frames inside AREA ("X Y W H"): polled
# until it matches (a window that has just changed size shows its new size
# from the next frame on) or until the limit.
check_picture() { # NAME AREA ("X Y W H") [MATCHER OPTIONS...]
    # shellcheck disable=SC2086 # the area is four words
    check_screen "$1" "$1" match_screen "$1" "$launched" --area $2 "${@:3}"
}
# SIGNAL ends it within half a second (scaled), status 0, nothing printed.
end_with() { # NAME SIGNAL
    local sent
    sent=$(now)
    kill -"$2" "$pid"
    if wait_exit 0.5 "$pid" "$sent" && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
        pass "$1: SIG$2 ends it in $ended_after s, status 0"
    else
        fail "$1: SIG$2 gave status $status (limit $(limit 0.5) s): $(head -c 300 "$out/stderr")"
    fi
}
one_line_failure() { # NAME PATTERN: status 1, one line on standard error matching PATTERN
    if [ "$status" = 1 ] && [ "$(wc -l <"$out/stderr")" -eq 1 ] && [ ! -s "$out/stdout" ] &&
        grep -q "^tilewave-screensaver: $2" "$out/stderr"; then
        pass "$1: status 1: $(cat "$out/stderr")"
    else
        fail "$1: status $status: [$(head -c 400 "$out/stderr")]"
    fi
}

# --- Into a window another program made, which then changes size ---------------------
new_host 640 400
before_windows=$(viewable_top_levels)
before=$(described "$host")
launch -- --window-id "$host"
check_picture "window-id-640x400" "$(window_area "$host")"
during_windows=$(viewable_top_levels)
if [ "$during_windows" = "$before_windows" ]; then
    pass "given a window it maps none of its own ($(echo "$during_windows" | wc -l) top-level windows before and while it runs)"
else
    fail "a window of its own: before [$(tr '\n' ' ' <<<"$before_windows")], while it runs [$(tr '\n' ' ' <<<"$during_windows")]"
fi
# Another window over it for a moment: the server fills what it uncovers
# with the window's white background, and the next frame paints over all of
# it, bars included.
rm -f "$out/cover"
"$host_program" 120 300 >"$out/cover" &
cover_pid=$!
poll 5 test -s "$out/cover"
kill "$cover_pid"
wait "$cover_pid" 2>/dev/null
check_picture "window-id-uncovered" "$(window_area "$host")"
# Wide, tall and tiny: the picture follows each size with its bars.
for size in 900x300 300x700 200x100 1024x768; do
    xdotool windowsize "$host" "${size%x*}" "${size#*x}"
    poll 5 eval '[ "$(window_area "$host" | cut -d" " -f3,4)" = "${size%x*} ${size#*x}" ]'
    check_picture "window-id-resized-$size" "$(window_area "$host")"
done
# Keys and the pointer go to the daemon, not to the hack.
xdotool mousemove 500 400 click 1 key a Escape Return
sleep 0.3
if running; then pass "a key, a click and a move do not end it"; else fail "input ended it"; fi
xdotool windowsize "$host" 640 400
poll 5 eval '[ "$(window_area "$host" | cut -d" " -f3,4)" = "640 400" ]'
check_picture "window-id-back-to-640x400" "$(window_area "$host")"
end_with "--window-id" TERM
# Cleared to its own background (white), as it was before.
read -r gx gy gw gh <<<"$(window_area "$host")"
shown=$(import -window root -crop "${gw}x$gh+$gx+$gy" -format '%[fx:minima] %[fx:maxima]' info: 2>&1)
if [ "$shown" = "1 1" ]; then pass "the window shows its own white background again"; else fail "the window shows $shown (min max) after the end"; fi
after=$(described "$host")
if [ "$after" = "$before" ]; then
    pass "the window is left as it was found: mapped, its size, attributes and properties"
else
    diff <(echo "$before") <(echo "$after") >"$out/window.diff"
    fail "the window changed: $(head -c 600 "$out/window.diff")"
fi

# Through SDL's renderers too (a GPU's path): its software renderer and
# OpenGL through Mesa, each asked for by name, into the given window, as it
# changes size, and the window left as found.
declare -A path_line=(
    [software]='presentation: software renderer, with target texture'
    [opengl]='presentation: opengl renderer (llvmpipe'
)
declare -A path_match=([software]="--smoothing any" [opengl]="")
# Mesa's driver is unloaded before a sanitizer build's leak check, which then
# finds its allocations with no module to suppress them by: no leak check on
# the OpenGL path.
declare -A path_env=([software]=LSAN_OPTIONS="${LSAN_OPTIONS:-}" [opengl]=LSAN_OPTIONS="${LSAN_OPTIONS:-}")
[ -n "${LSAN_OPTIONS:-}" ] && path_env[opengl]+=":detect_leaks=0"
for path in software opengl; do
    launch "${path_env[$path]}" TILEWAVE_DEBUG_PRESENTATION=1 SDL_RENDER_DRIVER="$path" \
        LIBGL_ALWAYS_SOFTWARE=1 -- --window-id "$host"
    # shellcheck disable=SC2086
    check_picture "renderer-$path" "$(window_area "$host")" ${path_match[$path]}
    xdotool windowsize "$host" 300 700
    poll 5 eval '[ "$(window_area "$host" | cut -d" " -f3,4)" = "300 700" ]'
    # shellcheck disable=SC2086
    check_picture "renderer-$path-resized-300x700" "$(window_area "$host")" ${path_match[$path]}
    xdotool windowsize "$host" 640 400
    poll 5 eval '[ "$(window_area "$host" | cut -d" " -f3,4)" = "640 400" ]'
    kill -TERM "$pid"
    if wait_exit 3 && [ "$status" = 0 ] && grep -qF "${path_line[$path]}" "$out/stderr" &&
        [ "$(wc -l <"$out/stderr")" -eq 1 ]; then
        pass "$path renderer: SIGTERM ends it, status 0, presented by that path"
    else
        fail "$path renderer: status $status: $(head -c 300 "$out/stderr")"
    fi
    after=$(described "$host")
    if [ "$after" = "$before" ]; then
        pass "$path renderer: the window is left as it was found"
    else
        diff <(echo "$before") <(echo "$after") >"$out/window-$path.diff"
        fail "$path renderer: the window changed: $(head -c 600 "$out/window-$path.diff")"
    fi
done

# SIGINT and SIGHUP too, with the id in decimal; SIGINT is ignored in a
# script's background job, and still ends it.
for signal in INT HUP; do
    launch -- -window-id "$((host))"
    check_picture "decimal-id-SIG$signal" "$(window_area "$host")"
    end_with "decimal --window-id" "$signal"
done

# XSCREENSAVER_WINDOW, as xscreensaver gives it, with --root and without.
for args in --root -root ""; do
    # shellcheck disable=SC2086
    launch XSCREENSAVER_WINDOW="$host" -- $args
    check_picture "XSCREENSAVER_WINDOW-${args:-none}" "$(window_area "$host")"
    end_with "XSCREENSAVER_WINDOW with '${args}'" TERM
done

# The window destroyed under it: the effect ends as if closed.
launch -- --window-id "$host"
check_picture "window-id-before-destroyed" "$(window_area "$host")"
end_host
if wait_exit 3 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
    pass "the window destroyed under it ends it, status 0"
else
    fail "the window destroyed under it: status $status: $(head -c 300 "$out/stderr")"
fi

# The window destroyed while the hack starts (xscreensaver can take its
# window away at once): whenever it goes, the hack ends with status 0 and
# nothing said, or, gone before the hack looked, one line and status 1.
bad=
for delay in 0 0.01 0.02 0.03 0.04 0.06 0.1 0.2; do
    new_host 320 240
    launch -- --window-id "$host"
    sleep "$delay"
    end_host
    wait_exit 5
    if ! { [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; } &&
        ! { [ "$status" = 1 ] && [ "$(wc -l <"$out/stderr")" -eq 1 ] && grep -q 'is not a window' "$out/stderr"; }; then
        bad="$bad [after $delay s: status $status: $(head -c 200 "$out/stderr" | tr '\n' '|')]"
    fi
done
if [ -z "$bad" ]; then pass "the window destroyed while it starts: status 0, or one line and 1"; else fail "the window destroyed while it starts:$bad"; fi

# --- No session bus of its own -----------------------------------------------------
# Where none runs, SDL's D-Bus connection would start one with dbus-launch,
# a daemon that outlives the hack: it is never run.
if command -v strace >/dev/null; then
    new_host 320 240
    rm -f "$out/strace.log"
    launched=$(now)
    # A sanitizer build's leak check cannot run under a tracer: none here.
    env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -e trace=execve -o "$out/strace.log" \
        "$program" --window-id "$host" >"$out/stdout" 2>"$out/stderr" &
    tracer=$!
    check_picture "window-id-without-a-bus" "$(window_area "$host")"
    # The hack is strace's child; strace ends with its status.
    kill -TERM "$(pgrep -P "$tracer" | head -n1)"
    pid=$tracer
    if wait_exit 3 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
        pass "--window-id without a session bus: SIGTERM ends it, status 0"
    else
        fail "--window-id without a session bus: status $status: $(head -c 300 "$out/stderr")"
    fi
    end_host
    if [ -s "$out/strace.log" ] && ! grep -q 'execve("[^"]*dbus-launch"' "$out/strace.log"; then
        pass "without a session bus it runs no dbus-launch"
    else
        fail "without a session bus: $(grep -c dbus-launch "$out/strace.log" 2>/dev/null) runs of dbus-launch"
    fi
fi

# --- The root window ----------------------------------------------------------
# XSCREENSAVER_WINDOW set but empty counts as unset: --root is the root.
launch XSCREENSAVER_WINDOW= -- --root
check_picture "root" "0 0 $screen_w $screen_h"
end_with "--root, XSCREENSAVER_WINDOW empty" TERM

# --- A window of its own --------------------------------------------------------
# "--" ends the options, as everywhere.
for args in --window "" "--window --"; do
    before_windows=$(viewable_top_levels)
    # shellcheck disable=SC2086
    launch -- $args
    args=${args% --}
    poll 5 eval '[ "$(viewable_top_levels)" != "$before_windows" ]'
    own=$(comm -13 <(echo "$before_windows") <(viewable_top_levels) | head -n1)
    if [ -n "$own" ]; then
        check_picture "own-window-${args:-none}" "$(window_area "$own")"
        xdotool windowfocus "$own" 2>/dev/null
        xdotool key a Escape
        sleep 0.3
        if running; then pass "own window (${args:-no option}): keys do not end it"; else fail "own window: a key ended it"; fi
        if [ -n "$args" ]; then
            end_with "own window ($args)" HUP
        else
            # Its window closed (destroyed, as there is no window manager).
            xdotool windowclose "$own"
            if wait_exit 3 && [ "$status" = 0 ] && [ ! -s "$out/stderr" ]; then
                pass "own window (no option): closing it ends it, status 0"
            else
                fail "own window (no option): closed: status $status: $(head -c 300 "$out/stderr")"
            fi
        fi
    else
        fail "'${args}' opened no window"
        kill -KILL "$pid" 2>/dev/null
    fi
done

# --- Refused in one line, status 1 ---------------------------------------------------
new_host 320 240
run_now() { "$program" "$@" >"$out/stdout" 2>"$out/stderr"; status=$?; }
run_now --window-id "$pixmap"
one_line_failure "a pixmap's id" "$pixmap is not a window"
run_now --window-id 0x7ffffff0
one_line_failure "an id nothing has" "0x7ffffff0 is not a window"
XSCREENSAVER_WINDOW="$pixmap" run_now --root
one_line_failure "XSCREENSAVER_WINDOW a pixmap" "XSCREENSAVER_WINDOW=$pixmap is not a window on the display$"
XSCREENSAVER_WINDOW=0x1 run_now
one_line_failure "XSCREENSAVER_WINDOW=0x1" "XSCREENSAVER_WINDOW=0x1 is not a window on the display$"
run_now --root --window
one_line_failure "--root with --window" "--root and --window ask for two places: give one of them$"
run_now -- --root
one_line_failure "an argument after --" "unexpected argument '--root' after '--'"
XSCREENSAVER_WINDOW=window run_now --root
one_line_failure "XSCREENSAVER_WINDOW not a number" "XSCREENSAVER_WINDOW='window' is not a window id"
run_now --window-id 0xg
one_line_failure "--window-id 0xg" "--window-id '0xg' is not a window id"
run_now --speed 3
one_line_failure "an unknown option" "unknown option '--speed'"
# No display: the same line whether the window is checked first or SDL opens
# one of its own, naming $DISPLAY and its value and what to do.
unset_line='cannot open the display: \$DISPLAY is not set: run it in a graphical session, or set DISPLAY to an X server.s display (DISPLAY=:0)$'
absent_line="cannot open the display: no X server can be reached at \\\$DISPLAY ':9876': start it, or set DISPLAY to one that runs\$"
for args in "--window-id $host" --root --window; do
    # shellcheck disable=SC2086
    env -u DISPLAY "$program" $args >"$out/stdout" 2>"$out/stderr"
    status=$?
    one_line_failure "DISPLAY not set ($args)" "$unset_line"
    # shellcheck disable=SC2086
    DISPLAY=:9876 run_now $args
    one_line_failure "no display at :9876 ($args)" "$absent_line"
done
run_now --version
if [ "$status" = 0 ] && [ "$(cat "$out/stdout")" = "tilewave-screensaver $version" ]; then
    pass "--version: $(cat "$out/stdout")"
else
    fail "--version: status $status: $(cat "$out/stdout")"
fi
run_now --help
if [ "$status" = 0 ] && grep -q -- '--window-id ID' "$out/stdout" && [ ! -s "$out/stderr" ]; then
    pass "--help prints the usage"
else
    fail "--help: status $status"
fi

# --- The X server gone ---------------------------------------------------------------
launch -- --window-id "$host"
check_picture "before-the-server-goes" "$(window_area "$host")"
stop_virtual_x
if wait_exit 5; then one_line_failure "the X server gone" "lost the connection to the display server"; else fail "the X server gone: still running"; fi
end_host

summary screensaver_e2e

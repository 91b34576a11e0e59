#!/usr/bin/env bash
# tilewave.scr from the Windows zip under Wine, in a virtual X server with a
# window manager: /s shows an exact frame fullscreen and topmost, with its
# bars, and ends on a key, a click and a move of the mouse but not on a
# move of a pixel or two; /p draws into a child filling the client area of a
# small host window (tests/windows/preview_host.c) and ends when the host
# closes; /c, /c HWND and no argument show the dialog and end when it is
# closed, /a (the password change) its own; a bad argument is refused in a
# dialog with status 1.
# usage: wine_screensaver_test.sh BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
set -u
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
wine_folders "$@"
matcher=$linux/tests/tilewave_match_screenshot
cursor_probe=$linux/tests/tilewave_cursor_probe
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
# shellcheck source=../lib/screens.sh
. "$(dirname "$0")/../lib/screens.sh"
wine_start Xvfb openbox xdotool wmctrl import convert xdpyinfo xwininfo xprop \
    x86_64-w64-mingw32-gcc-posix "$matcher" "$cursor_probe"
pid=
trap 'signal_children ${pid:-}; stop_virtual_x; wine_stop' EXIT

scr=$package/tilewave.scr
[ -f "$scr" ] || { fail "the zip has no tilewave.scr"; exit 1; }
x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -o "$out/preview_host.exe" \
    "$(dirname "$0")/preview_host.c" -lgdi32 >"$out/host-build.log" 2>&1 ||
    { fail "the preview host does not build: $(cat "$out/host-build.log")"; exit 1; }

# Its exit status is the one Windows gives it (wine_batch).
wine_batch saver "$scr"
launch() { # ARGS...: tilewave.scr in the background
    launched=$(now)
    wine_batch_start saver "$@"
}
# Waits up to SECONDS for it to end, as wait_exit does; status is then the
# one Windows gave it.
wait_end() { # SECONDS
    wait_exit "$1" && status=$(windows_status saver)
}
running() { child_runs "$pid"; }
saver_window() { xdotool search --onlyvisible --name '^tilewave$' 2>/dev/null | head -n1; }
check_picture() { # NAME AREA ("X Y W H")
    # shellcheck disable=SC2086 # the area is four words
    check_screen "$1" "$1" match_screen "$1" "$launched" --area $2
}

screen_w=1280
screen_h=720
start_virtual_x "$screen_w" "$screen_h" "$out" wm || exit 1

# --- /s: fullscreen and topmost, ended by input ------------------------------------
# Each way of ending it, from a fresh start; before it, a pointer moved by a
# pixel or two (a hand resting on the mouse) leaves it running.
xdotool mousemove 600 300
desktop_pointer=$("$cursor_probe" | cut -d' ' -f3)
for ending in key click move; do
    xdotool mousemove 600 300
    launch /s
    if ! poll 10 eval '[ -n "$(saver_window)" ]'; then
        fail "/s ($ending): no window: $(head -c 300 "$out/stderr")"
        kill -KILL "$pid" 2>/dev/null
        continue
    fi
    win=$(saver_window)
    if [ "$ending" = key ]; then
        check_picture "scr-s-fullscreen" "0 0 $screen_w $screen_h"
        # The pointer is hidden over it (and was shown over the desktop).
        read -r _ _ shown <<<"$("$cursor_probe")"
        if [ "${shown:-1}" = 0 ] && [ "${desktop_pointer:-0}" -gt 0 ]; then
            pass "/s: the pointer is hidden ($desktop_pointer pixels over the desktop, none now)"
        else
            fail "/s: the pointer shows ${shown:-?} pixels (${desktop_pointer:-?} over the desktop)"
        fi
    elif [ "$ending" = move ]; then
        geometry=$(window_area "$win")
        state=$(xprop -id "$win" _NET_WM_STATE)
        if [ "$geometry" = "0 0 $screen_w $screen_h" ] && grep -q _NET_WM_STATE_ABOVE <<<"$state"; then
            pass "/s: the whole screen ($geometry), above other windows"
        else
            fail "/s: window at $geometry, $state"
        fi
        # A window that opens later stays beneath it (and takes the keyboard:
        # the pointer ends it here).
        xmessage -name tilewave-later later >/dev/null 2>&1 &
        later=$!
        poll 5 eval 'xdotool search --onlyvisible --name tilewave-later >/dev/null'
        sleep 0.3
        check_picture "scr-s-above-a-later-window" "0 0 $screen_w $screen_h"
        kill "$later" 2>/dev/null
        wait "$later" 2>/dev/null
    else
        # Its picture on the whole screen first: by then the program reads
        # its input, however long a busy machine takes to get there.
        check_picture "scr-s-before-a-click" "0 0 $screen_w $screen_h"
    fi
    xdotool mousemove_relative 2 1
    sleep 0.5
    if ! running; then
        fail "/s: a move of two pixels ended it"
        continue
    fi
    case $ending in
        key) xdotool key a ;;
        click) xdotool click 1 ;;
        move) xdotool mousemove_relative 40 30 ;;
    esac
    if wait_end 5 && [ "$status" = 0 ] && [ -z "$(saver_window)" ]; then
        pass "/s: a move of two pixels does not end it; a $ending does, status 0, window gone"
    else
        fail "/s: a $ending: status $status"
    fi
done

# --- /p: inside the settings dialog's little screen ---------------------------------
# The host's lines end in CR LF, as Windows writes them.
host_says() { tr -d '\r' <"$out/host.out" | grep "^$1 "; }
# "/p HWND" and "/p:HWND" (here as -P:HWND).
for form in "/p " "-P:"; do
    label=${form}HWND
    (cd "$out" && exec "$wine" "$out/preview_host.exe" 400 300 'Z:'"${scr//\//\\}" "$form") \
        >"$out/host.out" 2>"$out/host.err" &
    pid=$!
    launched=$(now)
    if poll 10 host_says child >/dev/null; then
        read -r _ hwnd hx hy hw hh < <(host_says host)
        child=$(host_says child | tail -n1)
        if [ "$child" = "child tilewave screensaver 0 0 $hw $hh" ]; then
            pass "$form$hwnd: a child window fills the ${hw}x$hh client area ($child)"
        else
            fail "$form$hwnd: the child is '$child', the client area ${hw}x$hh"
        fi
        # Wine shows nothing of a window drawn by another process than its
        # top-level window's (the host's), so the pixels are not checked.
        sleep 1
        import -window root "$out/scr-p.png" 2>/dev/null
        # Input in the little screen changes nothing.
        xdotool mousemove $((hx + hw / 2)) $((hy + hh / 2)) click 1 mousemove_relative 50 20 key a
        sleep 0.5
        if host_says child | tail -n1 | grep -q '^child tilewave screensaver '; then
            pass "$label: a click, a move and a key in it do not end it"
        else
            fail "$label: input ended it: $(host_says child | tail -n1)"
        fi
        wmctrl -c "tilewave preview host"
        if poll 10 host_says ended >/dev/null; then
            read -r _ after code < <(host_says ended)
            if [ "$code" = 0 ] && [ "$after" != timeout ] && [ "$after" -lt 1000 ]; then
                pass "$label: ends $after ms after the host window is destroyed, status 0"
            else
                fail "$label: host closed: $(host_says ended)"
            fi
        else
            fail "$label: the host did not close: $(cat "$out/host.out")"
        fi
    else
        fail "$label: no child window: $(cat "$out/host.out" "$out/host.err" | head -c 400)"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done

# --- /c and no argument: the dialog; a bad argument, refused --------------------------
dialog() { xdotool search --onlyvisible --name '^tilewave screensaver$' 2>/dev/null | head -n1; }
for args in /c -C:12345 "/c 12345" "" "/a 12345" /x; do
    # shellcheck disable=SC2086
    launch $args
    if poll 10 eval '[ -n "$(dialog)" ]'; then
        d=$(dialog)
        size=$(window_area "$d" | cut -d' ' -f3,4)
        name=${args:-none}
        import -window "$d" "$out/dialog-${name//[\/ :]/_}.png" 2>/dev/null
        xdotool windowactivate --sync "$d" 2>/dev/null || xdotool windowfocus --sync "$d"
        xdotool key Return
        expected=0
        [ "$args" = /x ] && expected=1
        if wait_end 5 && [ "$status" = "$expected" ]; then
            pass "'${args}': a dialog (${size/ /x}); closed, status $status"
        else
            fail "'${args}': after the dialog, status $status"
        fi
    else
        fail "'${args}': no dialog: $(head -c 300 "$out/stderr")"
        kill -KILL "$pid" 2>/dev/null
    fi
done
if tr -d '\r' <"$out/stderr" | grep -qx "tilewave.scr: unknown argument '/x': use /s, /p HWND, /c or /a"; then
    pass "/x is refused in one line: $(tr -d '\r' <"$out/stderr")"
else
    fail "/x: $(head -c 300 "$out/stderr")"
fi

summary wine_screensaver_test

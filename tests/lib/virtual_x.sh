# A virtual X server on a free display, with or without a window manager.
# Source it. Without a window manager SDL's desktop fullscreen believes it
# has the whole screen while the X window keeps its first size. -noreset:
# the server would otherwise reset when its last client leaves, and a
# program started just then could not connect.
# shellcheck shell=bash

# shellcheck source=children.sh
. "$(dirname "${BASH_SOURCE[0]}")/children.sh"

# start_virtual_x WIDTH HEIGHT LOG_DIR [wm|-] [DEPTH]: exports DISPLAY.
# Returns 0 once the server answers (and the manager manages windows), 1 with
# a line on standard error when the server never answers or the manager
# never manages a window, so that a caller under set -e stops there and one
# without it carries on as before.
start_virtual_x() {
    local fd_file="$3/displayfd"
    rm -f "$fd_file"
    Xvfb -displayfd 3 -screen 0 "$1x$2x${5:-24}" -nolisten tcp -noreset 3>"$fd_file" \
        2>"$3/xvfb.log" &
    virtual_x_pids=$!
    for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
    DISPLAY=":$(head -n1 "$fd_file")"
    export DISPLAY
    local ready=
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && { ready=1; break; }; sleep 0.05; done
    if [ -z "$ready" ]; then
        echo "virtual X server on $DISPLAY did not answer (log: $3/xvfb.log)" >&2
        return 1
    fi
    if [ "${4:-}" = wm ]; then
        openbox >"$3/openbox.log" 2>&1 &
        virtual_x_pids="$virtual_x_pids $!"
        # The manager names itself before it handles new windows, and a
        # window mapped in between can wait for ever (SDL blocks until it is
        # mapped). Ready means it manages a probe window; a probe mapped
        # while the manager starts up can be the one that waits, so a new
        # probe is made each second, for up to 10 s.
        local probe managed=
        for _ in $(seq 10); do
            xmessage -name tilewave-wm-probe probe >/dev/null 2>&1 &
            probe=$!
            for _ in $(seq 20); do
                wmctrl -l 2>/dev/null | grep -q tilewave-wm-probe && { managed=1; break; }
                sleep 0.05
            done
            # The probe ends by the signal (status 143): that is its normal
            # end, not the function's result.
            kill "$probe" 2>/dev/null || true
            wait "$probe" 2>/dev/null || true
            [ -n "$managed" ] && break
        done
        if [ -z "$managed" ]; then
            echo "the window manager on $DISPLAY managed no window (log: $3/openbox.log)" >&2
            return 1
        fi
    fi
    return 0
}

# window_area WINDOW: "X Y W H" of the window's own area on the screen (its
# frame left out), or nothing once the window is gone.
window_area() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { if (w) print x, y, w, h }'
}

stop_virtual_x() {
    [ -n "${virtual_x_pids:-}" ] || return 0
    # shellcheck disable=SC2086
    signal_children $virtual_x_pids
    # shellcheck disable=SC2086
    wait $virtual_x_pids 2>/dev/null || true
    virtual_x_pids=
}

# Shared by the DOS test and the cycles benchmark: DOSBox under a virtual X
# server with TILEWAVE.COM on drive C, driven with xdotool. Source it, then
# call start_x once; set $out first.
# shellcheck shell=bash disable=SC2154 # matcher is the caller's

dos_now() { date +%s.%N; }

# shellcheck source=../lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/virtual_x.sh"

# start_x [WIDTH HEIGHT [wm]]: the virtual X server, 1024 x 768 by default
start_x() {
    start_virtual_x "${1:-1024}" "${2:-768}" "$out" "${3:--}"
    trap 'signal_children ${dosbox_pid:-}; stop_virtual_x' EXIT
    # The server's keymap turns Ctrl+Alt+F5 into a VT switch, which DOSBox
    # never sees; with F5 on one level it gets its video capture key.
    xmodmap -e "keycode $(xmodmap -pke | awk '$4 == "F5" { print $2; exit }') = F5"
}

# start_dosbox NAME CYCLES PROGRAM EATMEM [AUTOEXEC LINE BEFORE THE RUN]
start_dosbox() {
    session="$out/$1"
    rm -rf "$session"
    mkdir -p "$session/c" "$session/captures"
    cp "$3" "$session/c/TILEWAVE.COM"
    cp "$4" "$session/c/EATMEM.COM"
    printf '%s\r\n' '@echo off' 'TILEWAVE.COM > OUT.TXT' 'if errorlevel 1 goto failed' \
        'echo 0 > STATUS.TXT' 'goto shown' ':failed' 'echo 1 > STATUS.TXT' ':shown' \
        'echo tilewave has ended' 'pause' >"$session/c/RUN.BAT"
    cat >"$session/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
captures=$session/captures
memsize=16
[cpu]
core=auto
cycles=$2
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c $session/c
c:
${5:-}
call RUN.BAT
exit
CONF
    SDL_AUDIODRIVER=dummy dosbox -conf "$session/dosbox.conf" >"$session/dosbox.log" 2>&1 &
    dosbox_pid=$!
    wait_window 5 DOSBox
    dosbox_window=$win
}

# DOSBox aborts on a capture asked for while it starts up (libpng refuses
# the 0 x 0 picture it is handed), so a session's first capture waits for
# wait_running: DOS runs PROGRAM (the title names it) and the picture moves.
moving_under() { # NAME
    local x y w h a b
    [[ "$(xdotool getwindowname "$dosbox_window" 2>/dev/null)" == *"Program: $1"* ]] || return 1
    read -r x y w h <<<"$(window_area "$dosbox_window")"
    [ -n "$h" ] || return 1
    a=$(import -window root -crop "${w}x$h+$x+$y" -format '%#' info: 2>/dev/null)
    sleep 0.1
    b=$(import -window root -crop "${w}x$h+$x+$y" -format '%#' info: 2>/dev/null)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ]
}
wait_running() { # PROGRAM [SECONDS]
    poll "${2:-10}" moving_under "$1"
}

dos_key() { # KEYS...
    focus "$dosbox_window"
    xdotool key "$@"
}

# Asks DOSBox for a capture of the screen; prints its path once written
# whole (it reads as an image), within SECONDS (default 5).
captures() { find "$session/captures" -name '*.png' | wc -l; }
new_capture() { # COUNT BEFORE
    local shot
    [ "$(captures)" -gt "$1" ] || return 1
    shot=$(ls -t "$session/captures"/*.png | head -n1)
    identify "$shot" >/dev/null 2>&1 && echo "$shot"
}
dos_capture() { # [SECONDS]
    local before
    before=$(captures)
    dos_key ctrl+F5
    poll "${1:-5}" new_capture "$before"
}

# Starts or stops DOSBox's video capture: captures/*.avi, one frame for each
# refresh of the emulated VGA.
dos_record() { dos_key ctrl+alt+F5; }

wait_dosbox() { # SECONDS
    wait_exit "$1" "$dosbox_pid"
}

# frames_at CAPTURE ELAPSED: the matcher's line for the frame shown
frame_of() { "$matcher" "$1" "$2" "$3"; }

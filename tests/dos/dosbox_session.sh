# Shared by the DOS test and the cycles benchmark: DOSBox under a virtual X
# server with TILEWAVE.COM on drive C, driven with xdotool. Source it, then
# call start_x once; set $out first.
# shellcheck shell=bash

dos_now() { date +%s.%N; }

# shellcheck source=../lib/virtual_x.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/virtual_x.sh"

# start_x [WIDTH HEIGHT [wm]]: the virtual X server, 1024 x 768 by default
start_x() {
    start_virtual_x "${1:-1024}" "${2:-768}" "$out" "${3:--}"
    trap 'kill ${dosbox_pid:-} 2>/dev/null; stop_virtual_x' EXIT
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
    dosbox_window=
    for _ in $(seq 100); do
        dosbox_window=$(xdotool search --onlyvisible --name DOSBox 2>/dev/null | head -n1)
        [ -n "$dosbox_window" ] && break
        sleep 0.05
    done
}

dos_key() { # KEYS...
    xdotool windowactivate --sync "$dosbox_window" >/dev/null 2>&1 || true
    xdotool key "$@"
}

# Asks DOSBox for a capture of the screen; prints its path once written.
dos_capture() {
    local before
    before=$(ls "$session/captures" | wc -l)
    dos_key ctrl+F5
    for _ in $(seq 100); do
        [ "$(ls "$session/captures" | wc -l)" -gt "$before" ] && break
        sleep 0.02
    done
    sleep 0.1
    ls -t "$session/captures"/*.png | head -n1
}

# Starts or stops DOSBox's video capture: captures/*.avi, one frame for each
# refresh of the emulated VGA.
dos_record() { dos_key ctrl+alt+F5; }

wait_dosbox() { # SECONDS
    for _ in $(seq $(($1 * 20))); do
        kill -0 "$dosbox_pid" 2>/dev/null || { wait "$dosbox_pid" 2>/dev/null; return 0; }
        sleep 0.05
    done
    kill "$dosbox_pid" 2>/dev/null
    return 1
}

# frames_at CAPTURE ELAPSED: the matcher's line for the frame shown
frame_of() { "$matcher" "$1" "$2" "$3"; }

#!/usr/bin/env bash
# The libretro core in RetroArch (Debian's 1.14) on a virtual X server, with
# a configuration written for each run: the GL driver (Mesa's software
# OpenGL), no shader, integer scale, the core's own 320 x 200 frame in the
# screenshots (video_gpu_screenshot off), no audio device, and RetroArch
# quitting when the core ends (not back to its menu, as it does by default).
#   frames     --max-frames=N --max-frames-ss for several N, one of them
#              drawn at random: the screenshot is frame N - 1 of the model,
#              pixel for pixel, and RetroArch exits with status 0
#   run-ahead  RetroArch saves and loads a state every frame to run two
#              frames ahead, in the one core and in a second instance of it:
#              the screenshot after N frames is frame N + 1
#   rewind     rewind on (a state kept every frame): the frames stay exact
#   commands   paused through the network command interface on localhost,
#              a screenshot, then frame by frame: each the model's next
#   rate       RetroArch paces the run at the core's rate: its own
#              frame-rate report (the window title) reads 70.1
#   key        a key into the window (the pad's bindings cleared: the core's
#              keyboard) ends the core, and RetroArch exits with status 0
#   button     a key bound to the first pad's B ends it too
# usage: retroarch_test.sh CORE INFO_FILE MATCHER OUTPUT_DIR [SCENARIO]
# MATCHER: tests/libretro/tilewave_libretro_match.
# status, win and ended_after are set by checks.sh's wait_exit and wait_window.
# shellcheck disable=SC2154
set -u
core=$1
info=$2
matcher=$3
out=$4
chosen=${5:-all}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/checks.sh
. "$here/../lib/checks.sh"
# shellcheck source=../lib/virtual_x.sh
. "$here/../lib/virtual_x.sh"
for tool in retroarch Xvfb xdotool convert xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
start_virtual_x 1024 768 "$out" || exit 1
trap stop_virtual_x EXIT

# The core beside its info file, where RetroArch looks for both: without the
# info file it takes the core for one without saved states.
cores=$out/cores
mkdir -p "$cores" "$out/info"
cp "$core" "$cores/tilewave_libretro.so"
cp "$info" "$out/info/tilewave_libretro.info"
port=$((55400 + $$ % 500))

# config DIR [SETTING...]: writes DIR/retroarch.cfg, the common settings and
# then each "name = value" given.
config() {
    local dir=$1 setting
    shift
    mkdir -p "$dir/home"
    # Each name once, a setting given before the common one it replaces.
    {
        for setting in "$@"; do echo "$setting"; done
        printf '%s\n' 'video_driver = "gl"' 'video_shader_enable = "false"' \
            'video_scale_integer = "true"' 'video_gpu_screenshot = "false"' \
            'video_fullscreen = "false"' 'video_vsync = "false"' 'video_font_enable = "false"' \
            'audio_driver = "null"' 'audio_enable = "false"' 'input_driver = "x"' \
            'input_joypad_driver = "null"' 'menu_driver = "rgui"' 'pause_nonactive = "false"' \
            'config_save_on_exit = "false"' 'core_info_cache_enable = "false"' \
            'savestate_thumbnail_enable = "false"' 'auto_screenshot_filename = "true"' \
            'quit_press_twice = "false"' 'load_dummy_on_core_shutdown = "false"' \
            'history_list_enable = "false"' 'network_cmd_enable = "false"'
        echo "libretro_directory = \"$cores\""
        echo "libretro_info_path = \"${cores%/cores}/info\""
        echo "screenshot_directory = \"$dir\""
        echo "savestate_directory = \"$dir\""
        echo "savefile_directory = \"$dir\""
    } | awk -F ' = ' '!seen[$1]++' >"$dir/retroarch.cfg"
}

# retroarch DIR ARGS...: RetroArch with DIR's configuration, in the
# background; sets pid.
retroarch_in() {
    local dir=$1
    shift
    # A log of the run before would be read before RetroArch truncates it.
    rm -f "$dir/retroarch.log"
    HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config \
        retroarch --config "$dir/retroarch.cfg" -L "$cores/tilewave_libretro.so" --verbose \
        "$@" >"$dir/retroarch.log" 2>&1 &
    pid=$!
}

# shot_matches DIR N FRAME: RetroArch's screenshot after N frames is the
# model's FRAME.
shot_matches() {
    local dir=$1 n=$2 frame=$3 shot=$1/max-frames-$2.png
    retroarch_in "$dir" --max-frames="$n" --max-frames-ss --max-frames-ss-path="$shot"
    if ! wait_exit 120; then
        fail "$n frames: RetroArch did not exit (log: $dir/retroarch.log)"
        return
    fi
    [ "$status" -eq 0 ] || fail "$n frames: RetroArch exited with status $status"
    if [ ! -s "$shot" ]; then
        fail "$n frames: no screenshot (log: $dir/retroarch.log)"
        return
    fi
    local size verdict
    size=$(identify -format '%wx%h' "$shot")
    if [ "$size" != 320x200 ]; then
        fail "$n frames: the screenshot is $size, not the core's 320x200"
        return
    fi
    convert "$shot" -depth 8 "rgb:$dir/shot-$n.rgb"
    if verdict=$("$matcher" "$dir/shot-$n.rgb" rgb24 "$frame"); then
        pass "$n frames: the screenshot is frame $frame, every pixel"
    else
        fail "$n frames: $verdict (screenshot: $shot)"
    fi
}

scenario_frames() {
    config "$out"
    local random=$((100 + RANDOM % 1000)) n
    for n in 1 2 70 "$random"; do
        shot_matches "$out" "$n" $((n - 1))
    done
}

scenario_run_ahead() {
    local random=$((50 + RANDOM % 500))
    config "$out/single" 'run_ahead_enabled = "true"' 'run_ahead_frames = "2"' \
        'run_ahead_secondary_instance = "false"'
    shot_matches "$out/single" "$random" $((random + 1))
    grep -q "Run-Ahead unavailable" "$out/single/retroarch.log" &&
        fail "run-ahead: RetroArch says it is unavailable: $(grep "Run-Ahead" "$out/single/retroarch.log" | head -n1)"
    config "$out/second" 'run_ahead_enabled = "true"' 'run_ahead_frames = "2"' \
        'run_ahead_secondary_instance = "true"'
    shot_matches "$out/second" "$random" $((random + 1))
}

scenario_rewind() {
    config "$out" 'rewind_enable = "true"' 'rewind_granularity = "1"'
    shot_matches "$out" 140 139
    if grep -q "Initializing rewind buffer" "$out/retroarch.log"; then
        pass "rewind: RetroArch keeps a state every frame"
    else
        fail "rewind: RetroArch kept no rewind buffer: $(grep -i rewind "$out/retroarch.log" | head -n1)"
    fi
}

# send COMMAND: one datagram to RetroArch's command interface.
send() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$port"; }

newest_shot() { find "$out" -maxdepth 1 -name 'tilewave*.png' -newer "$out/mark" | head -n1; }

# The newest screenshot since the mark, once its pixels read whole (%k
# counts its colours, so a file still being written fails); sets shot.
whole_shot() {
    shot=$(newest_shot)
    [ -n "$shot" ] && identify -format '%k' "$shot" >/dev/null 2>&1
}

# take_shot NAME: a screenshot by command, converted to NAME.rgb. RetroArch
# writes it from a task of its own: it is waited for as long as a loaded
# machine may need.
take_shot() {
    touch "$out/mark"
    sleep 0.1
    send SCREENSHOT
    local shot
    poll 30 whole_shot || return 1
    convert "$shot" -depth 8 "rgb:$out/$1.rgb" && mv "$shot" "$out/$1.png"
}

scenario_commands() {
    config "$out" 'network_cmd_enable = "true"' "network_cmd_port = \"$port\""
    retroarch_in "$out"
    if ! wait_window 30 'RetroArch'; then
        fail "commands: no RetroArch window (log: $out/retroarch.log)"
        kill "$pid"
        wait_exit 10
        return
    fi
    poll 10 grep -q "command_interface_at_port $port" "$out/retroarch.log"
    sleep 1
    send PAUSE_TOGGLE
    sleep 0.5
    local first step frame
    if ! take_shot paused || ! first=$("$matcher" --find "$out/paused.rgb" rgb24 20000); then
        fail "commands: the paused screenshot is no frame of the model: ${first:-none}"
    else
        pass "commands: paused at frame $first, every pixel"
        for step in 1 2 3; do
            send FRAMEADVANCE
            sleep 0.3
            frame=$((first + step))
            if take_shot "advanced-$step" &&
                verdict=$("$matcher" "$out/advanced-$step.rgb" rgb24 "$frame"); then
                pass "commands: one frame on, frame $frame, every pixel"
            else
                fail "commands: one frame on: ${verdict:-no screenshot}"
            fi
        done
    fi
    send QUIT
    if wait_exit 20 && [ "$status" -eq 0 ]; then
        pass "commands: QUIT ends RetroArch with status 0"
    else
        fail "commands: RetroArch after QUIT: status $status"
    fi
}

scenario_rate() {
    config "$out" 'vrr_runloop_enable = "true"' 'fps_show = "true"' 'fps_update_interval = "70"'
    retroarch_in "$out"
    if ! wait_window 30 'RetroArch'; then
        fail "rate: no RetroArch window (log: $out/retroarch.log)"
        return
    fi
    sleep 3
    local title readings=() fps i
    for i in 1 2 3 4 5; do
        title=$(xdotool getwindowname "$win" 2>/dev/null)
        fps=$(sed -n 's/.*FPS: *\([0-9.]*\).*/\1/p' <<<"$title")
        [ -n "$fps" ] && readings+=("$fps")
        [ "$i" -lt 5 ] && sleep 1
    done
    kill "$pid"
    wait_exit 20
    if [ ${#readings[@]} -eq 0 ]; then
        fail "rate: no frame rate in the window title ($title)"
        return
    fi
    # Never faster than the refresh. Slower only on a machine busier than
    # its cores, where the reading is left unjudged.
    local busy
    busy=$(awk -v cores="$(nproc)" '{ print ($1 > cores) }' /proc/loadavg)
    if ! awk -v l="${readings[*]}" 'BEGIN { n = split(l, r, " ")
            for (i = 1; i <= n; i++) if (r[i] > 70.6) exit 1 }'; then
        fail "rate: RetroArch reports ${readings[*]} frames a second, faster than 70.086"
    elif awk -v l="${readings[*]}" 'BEGIN { n = split(l, r, " "); best = 0
            for (i = 1; i <= n; i++) if (r[i] > best) best = r[i]
            exit !(best >= 69.5) }'; then
        pass "rate: RetroArch reports ${readings[*]} frames a second (the refresh is 70.086)"
    elif [ "$busy" = 1 ]; then
        echo "not judged: RetroArch reports ${readings[*]} frames a second on a machine busier than its cores ($(cut -d' ' -f1 /proc/loadavg))"
    else
        fail "rate: RetroArch reports ${readings[*]} frames a second, not 70.086"
    fi
}

# end_by KEY NAME [SETTING...]: KEY into RetroArch's window ends the core
# and RetroArch.
end_by() {
    local key=$1 name=$2
    shift 2
    config "$out" "$@"
    retroarch_in "$out"
    if ! wait_window 30 'RetroArch'; then
        fail "$name: no RetroArch window (log: $out/retroarch.log)"
        kill "$pid"
        wait_exit 10
        return
    fi
    sleep 1
    gone "$pid" && { fail "$name: RetroArch ended before the key"; return; }
    # RetroArch reads the keyboard from the X server's own events and key
    # map: a key typed through XTEST into the focused window, held for a
    # few frames.
    focus "$win"
    xdotool keydown "$key"
    sleep 0.3
    xdotool keyup "$key"
    if ! wait_exit 15; then
        fail "$name: RetroArch still runs 15 s after $key"
        return
    fi
    if [ "$status" -eq 0 ] && grep -q "Unloading core" "$out/retroarch.log"; then
        pass "$name: $key ends the core and RetroArch, status 0, in ${ended_after} s"
    else
        fail "$name: after $key RetroArch exited with status $status (log: $out/retroarch.log)"
    fi
}

scenario_key() {
    local unbound=() button
    for button in a b x y start select up down left right l r l2 r2 l3 r3; do
        unbound+=("input_player1_$button = \"nul\"")
    done
    end_by g key "${unbound[@]}"
}

scenario_button() { end_by x button 'input_player1_b = "x"'; }

run_scenarios retroarch_test "$chosen" frames run-ahead rewind commands rate key button

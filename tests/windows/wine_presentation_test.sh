#!/usr/bin/env bash
# How tilewave.exe presents under Wine, at 1024 x 768 and 1920 x 1080 on a
# virtual X server with a window manager: the path it names with
# TILEWAVE_DEBUG_PRESENTATION (the CPU scaler where Wine's Direct3D would run
# on a software OpenGL, as the Linux program chooses on the same machine),
# the picture exact against the effect's frames, and the effect's speed on
# screen: two frames identified exactly in screenshots about 12 s apart must
# be 70.086 frames a second apart within 0.5 %.
# usage: wine_presentation_test.sh BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
set -u
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
# shellcheck source=../lib/wine.sh
. "$(dirname "$0")/../lib/wine.sh"
wine_folders "$@"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
wine_start Xvfb openbox xdotool wmctrl xwd convert xdpyinfo
pid=
trap 'signal_children ${pid:-}; stop_virtual_x; wine_stop' EXIT

exe=$package/tilewave.exe
RATE=70.086

# The path a program names on its first line of standard error.
path_kind() {
    case $1 in
    "tilewave: presentation: CPU scaler into the window surface") echo "CPU scaler" ;;
    "tilewave: presentation: "*" renderer"*) echo "renderer" ;;
    *) echo "unknown" ;;
    esac
}

# start PROGRAM...: runs it with the debug line, sets pid and launched.
start() {
    launched=$(now)
    # Output of the run before would be read before the new one truncates it.
    rm -f "$out/stdout" "$out/stderr"
    env --default-signal=INT TILEWAVE_DEBUG_PRESENTATION=1 "$@" >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}
# SIGINT ends the Linux program; a Windows program without a console ends
# when its window is closed.
stop() {
    kill -INT "$pid" 2>/dev/null
    wmctrl -c tilewave 2>/dev/null
    for _ in $(seq 100); do child_runs "$pid" || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# Until the screen shows more than black (up to 20 s).
wait_picture() {
    for _ in $(seq 100); do
        xwd -root -silent -out "$out/probe.xwd" 2>/dev/null &&
            convert "xwd:$out/probe.xwd" -format '%[fx:maxima]' info: 2>/dev/null |
            awk '{ exit !($1 > 0) }' && return 0
        sleep 0.2
    done
    return 1
}

# frame_on_screen NAME W H FIRST LAST: a screenshot that shows one frame from
# FIRST to LAST exactly; sets frame and shot_at (the middle of the time the
# screenshot took) and result. Up to ten tries, 0.2 s apart, as a frame being
# drawn while the screenshot is taken shows parts of two, and under Wine a
# window that has just become fullscreen can show its first size's picture
# for a moment.
frame_on_screen() {
    local name=$1 before after
    for _ in $(seq 10); do
        before=$(now)
        xwd -root -silent -out "$out/$name.xwd"
        after=$(now)
        convert "xwd:$out/$name.xwd" -depth 8 "rgb:$out/$name.rgb"
        if result=$("$linux/tests/tilewave_match_screenshot" "$out/$name.rgb" "$2" "$3" "$4" "$5"); then
            frame=$(sed -n 's/.* frame \([0-9]*\): .*/\1/p' <<<"$result")
            shot_at=$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.6f", (a + b) / 2 }')
            convert "xwd:$out/$name.xwd" "$out/$name.png"
            return 0
        fi
        sleep 0.2
    done
    convert "xwd:$out/$name.xwd" "$out/$name.png" 2>/dev/null
    return 1
}

# The frames shown by now since the launch, with room for a program that runs
# half again as fast as it should.
frames_by_now() { awk -v a="$launched" -v b="$(now)" -v r="$RATE" 'BEGIN { printf "%d", (b - a) * r * 1.5 + 10 }'; }

linux_kind=
for size in 1024x768 1920x1080; do
    w=${size%x*}
    h=${size#*x}
    start_virtual_x "$w" "$h" "$out" wm || { fail "$size: no virtual X server"; continue; }
    # A Wine server of its own for each screen: Wine's display settings are
    # the server's, and would stay those of the screen before.
    wine_new_server
    if [ -z "$linux_kind" ]; then
        # The Linux program's choice on this machine, for the same display.
        start "$linux/tilewave"
        for _ in $(seq 100); do [ -s "$out/stderr" ] && break; sleep 0.05; done
        stop
        linux_kind=$(path_kind "$(head -n1 "$out/stderr")")
    fi

    start "$wine" "$exe"
    if ! wait_picture; then
        fail "$size: no picture within 20 s: $(text "$out/stderr")"
        stop
        stop_virtual_x
        continue
    fi
    sleep 1 # fullscreen, as the window manager makes it
    line=$(text "$out/stderr" | head -n1)
    if [ "$(path_kind "$line")" = "$linux_kind" ]; then
        pass "$size: $line (the Linux program takes the $linux_kind here too)"
    else
        fail "$size: '$line', where the Linux program takes the $linux_kind"
    fi

    if frame_on_screen "$size-first" "$w" "$h" 0 "$(frames_by_now)"; then
        pass "$size: the picture is exact: $result"
        first=$frame
        first_at=$shot_at
        # About 12 s on, from the first screenshot. Faster than the refresh
        # is a fault whatever the machine does (frames shown twice a
        # refresh); slower can be a busy machine that gives the program too
        # little time, so a slow span is measured again, twice at most, and
        # a machine busier than its cores leaves a slow reading unjudged.
        for _ in 1 2 3; do
            sleep "$(awk -v a="$first_at" -v b="$(now)" 'BEGIN { d = 12 - (b - a); print (d > 0 ? d : 0) }')"
            low=$((first + 1))
            if ! frame_on_screen "$size-second" "$w" "$h" "$low" "$(frames_by_now)"; then
                verdict=
                break
            fi
            verdict=$(awk -v f1="$first" -v f2="$frame" -v t1="$first_at" -v t2="$shot_at" -v r="$RATE" 'BEGIN {
                rate = (f2 - f1) / (t2 - t1)
                printf "frames %d and %d, %.3f s apart: %.3f frames a second, %+.2f %% from %s\n",
                       f1, f2, t2 - t1, rate, (rate / r - 1) * 100, r
                exit rate > r * 1.005 ? 2 : rate < r * 0.995 ? 1 : 0 }')
            speed=$?
            [ "$speed" -eq 1 ] || break
            first=$frame
            first_at=$shot_at
        done
        if [ -n "$verdict" ]; then
            load=$(cut -d' ' -f1 /proc/loadavg)
            if [ "$speed" -eq 0 ]; then
                pass "$size: speed on screen: $verdict"
            elif [ "$speed" -eq 1 ] && awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l >= n) }'; then
                unjudged "$size: speed on screen: $verdict, on a machine busier than its cores (load $load on $(nproc))"
            else
                fail "$size: speed on screen: $verdict"
            fi
        else
            fail "$size: no exact frame from $low in the second screenshots: $result (in $out/$size-second.png)"
        fi
    else
        fail "$size: the picture: $result (in $out/$size-first.png)"
    fi
    stop
    stop_virtual_x
done

summary wine_presentation_test

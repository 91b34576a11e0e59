# What a program costs on a virtual X server: its CPU time and the X
# server's, per wall second, over a span that begins once its window is up
# (start-up is not counted). Source it after tests/lib/virtual_x.sh, and
# call cost_measure after start_virtual_x.
# shellcheck shell=bash

cost_hz=$(getconf CLK_TCK)

# cost_ticks PID: the user and system CPU ticks of PID so far (after the
# command's name, which may hold spaces, fields 14 and 15 of its stat).
cost_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# cost_measure NAME SECONDS LOGS TITLE COMMAND...: runs COMMAND, waits for
# its window named TITLE (- for a program without a window) and WARMUP
# seconds more (default 1), measures SECONDS, and ends it by SIGINT.
# Appends the CPU seconds per wall second of the program to LOGS/NAME.program
# and of the X server (the first of $virtual_x_pids) to LOGS/NAME.x, and its
# peak resident memory in kB to LOGS/NAME.rss; its standard error is
# LOGS/NAME.err, and the mean rate of its frames that it reports there
# (tilewave's presentation log, or "mean_hz R") goes to LOGS/NAME.hz.
# Returns 1 with a line on standard error if the window does not appear
# within 10 s or the program ends before the span does.
cost_measure() {
    local name=$1 seconds=$2 logs=$3 title=$4
    shift 4
    # shellcheck disable=SC2154 # set by start_virtual_x
    local xserver=${virtual_x_pids%% *}
    env --default-signal=INT "$@" >/dev/null 2>"$logs/$name.err" &
    local program=$!
    if [ "$title" != - ]; then
        local _ up=
        for _ in $(seq 200); do
            wmctrl -l 2>/dev/null | grep -q " $title\$" && { up=1; break; }
            sleep 0.05
        done
        if [ -z "$up" ]; then
            echo "$name ($*): no window named $title within 10 s: $(tail -n 3 "$logs/$name.err")" >&2
            signal_children "$program"
            wait "$program" 2>/dev/null || true
            return 1
        fi
    fi
    sleep "${WARMUP:-1}"
    local p0 x0 t0 p1 x1 t1 rss
    p0=$(cost_ticks "$program")
    x0=$(cost_ticks "$xserver")
    t0=$(date +%s%N)
    sleep "$seconds"
    p1=$(cost_ticks "$program")
    x1=$(cost_ticks "$xserver")
    t1=$(date +%s%N)
    rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program/status" 2>/dev/null)
    local running=yes
    if child_runs "$program"; then kill -INT "$program" 2>/dev/null || running=no; else running=no; fi
    wait "$program" || running=no
    if [ "$running" = no ] || [ -z "$rss" ]; then
        echo "$name ($*) did not run to the end of the span: $(tail -n 3 "$logs/$name.err")" >&2
        return 1
    fi
    awk -v a="$p0" -v b="$p1" -v t="$((t1 - t0))" -v hz="$cost_hz" \
        'BEGIN { printf "%.6f\n", (b - a) / hz / (t / 1e9) }' >>"$logs/$name.program"
    awk -v a="$x0" -v b="$x1" -v t="$((t1 - t0))" -v hz="$cost_hz" \
        'BEGIN { printf "%.6f\n", (b - a) / hz / (t / 1e9) }' >>"$logs/$name.x"
    echo "$rss" >>"$logs/$name.rss"
    awk '/^presents .* mean_interval_us / { printf "%.3f\n", 1e6 / $4 }
         / mean_hz / { for (i = 1; i < NF; i++) if ($i == "mean_hz") print $(i + 1) }' \
        "$logs/$name.err" >>"$logs/$name.hz"
}

# cost_median FILE: the median of the numbers in FILE, one a line.
cost_median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# cost_report NAME LOGS: "NAME  program P  x_server X  with_x T  ...  mean_hz
# F  (runs ...)" from the medians of its runs (with_x from the median of
# each run's sum; F, the frames a second, ? where the program reports none).
cost_report() {
    local name=$1 logs=$2
    paste -d' ' "$logs/$name.program" "$logs/$name.x" | awk '{ printf "%.6f\n", $1 + $2 }' >"$logs/$name.total"
    local hz="?"
    [ -s "$logs/$name.hz" ] && hz=$(cost_median "$logs/$name.hz")
    printf '%-16s program %.4f  x_server %.4f  with_x %.4f  peak_rss_kb %d  mean_hz %s  (runs, program + x_server: %s)\n' \
        "$name" "$(cost_median "$logs/$name.program")" "$(cost_median "$logs/$name.x")" \
        "$(cost_median "$logs/$name.total")" "$(cost_median "$logs/$name.rss")" "$hz" \
        "$(paste -d' ' "$logs/$name.program" "$logs/$name.x" | awk '{ printf "%s%.3f+%.3f", (NR > 1 ? " " : ""), $1, $2 }')"
}

# cost_ratio A B LOGS: "A / B: program R, with the X server S" (ratios of
# the medians), and where both report their frames, the same per frame
# shown (each median over its median frames a second), since a program that
# falls behind the refresh does less work a second.
cost_ratio() {
    local a=$1 b=$2 logs=$3
    awk -v a="$(cost_median "$logs/$a.program")" -v b="$(cost_median "$logs/$b.program")" \
        -v at="$(cost_median "$logs/$a.total")" -v bt="$(cost_median "$logs/$b.total")" -v n="$a / $b" \
        'BEGIN { printf "%s: program %.3f, with the X server %.3f\n", n, a / b, at / bt }'
    if [ -s "$logs/$a.hz" ] && [ -s "$logs/$b.hz" ]; then
        awk -v a="$(cost_median "$logs/$a.program")" -v b="$(cost_median "$logs/$b.program")" \
            -v at="$(cost_median "$logs/$a.total")" -v bt="$(cost_median "$logs/$b.total")" \
            -v ah="$(cost_median "$logs/$a.hz")" -v bh="$(cost_median "$logs/$b.hz")" -v n="$a / $b" \
            'BEGIN { printf "%s per frame shown: program %.3f, with the X server %.3f\n", n, (a / ah) / (b / bh), (at / ah) / (bt / bh) }'
    fi
}

# What every shell test shares: counting checks, polling a condition against
# the clock, waiting for a window or a process, and focusing a window. Source
# it (after `set -u` if the script wants it); it sets no shell options.
# shellcheck shell=bash disable=SC2034
#
#   pass MESSAGE...            counts a passed check, prints "ok: MESSAGE"
#   fail MESSAGE...            counts a failed check, prints "FAILED: MESSAGE"
#   unjudged MESSAGE...        counts a check left unjudged (a speed check
#                              on a machine too busy to judge it), prints
#                              "not judged: MESSAGE"
#   summary NAME               prints "NAME: P passed, F failed" ("NAME: F
#                              failed" where only failures are counted), and
#                              ", S skipped" where checks were left
#                              unjudged; returns 0 when nothing failed and
#                              nothing was left unjudged, 77 (skipped, for
#                              ctest) when nothing failed but something was
#                              left unjudged, 1 otherwise
#   require TOOL...            ends the test unless every TOOL (a command,
#                              or a path with a slash) is there: status 77
#                              and "skipped: TOOL is not installed", or under
#                              CI=true, where every tool is installed,
#                              status 1 and "FAILED: ..."
#   skip_test REASON           ends the test so: status 77 and "skipped:
#                              REASON", or 1 and "FAILED: REASON" under CI=true
#   busy_machine               whether the machine is busier than its
#                              processors (the load average of the last
#                              minute at least their number); sets load to
#                              "LOAD on N", for a message
#   limit SECONDS              SECONDS times $SLOWDOWN (1 unless set; a
#                              sanitizer build sets 3)
#   now                        the time in seconds, with nanoseconds
#   seconds_since START        seconds from START (a `now`) until now, to ms
#   poll SECONDS COMMAND...    runs COMMAND every 50 ms until it succeeds
#                              (0) or limit SECONDS have passed on the clock
#                              (1); COMMAND runs once more at the deadline
#   wait_window SECONDS [NAME] polls for a visible window whose name matches
#                              the regular expression NAME (default
#                              ^tilewave$); sets win to its id
#   wait_exit SECONDS [PID] [START]
#                              polls until process PID (default or empty:
#                              $pid) ends; sets status to its exit status and
#                              ended_after to the seconds from START (a
#                              `now`; default: the call), or status to
#                              "timeout" after killing it (and returns 1);
#                              late on a busy machine (busy_machine), it
#                              waits up to ten times as long, and an end
#                              then leaves the time unjudged;
#                              PID must be a child of this shell
#   gone PID                   whether PID is no longer a running child of
#                              this shell
#   child_runs, signal_children (children.sh, sourced here): a pid is
#                              signalled only while it is this shell's child
#   screen_lit [CROP]          whether the screen (its part CROP, given as
#                              WxH+X+Y) shows anything other than black
#   focus [WINDOW]             activates WINDOW (default $win) and polls until
#                              the X server's input focus is on it; returns 1
#                              when it never is
#   run_scenarios NAME CHOSEN SCENARIO...
#                              runs the function scenario_SCENARIO (dashes
#                              as underscores) for CHOSEN, or for each
#                              SCENARIO in turn when CHOSEN is "all", each
#                              with $out set to a folder of its own below
#                              $out; then the summary (as "NAME (CHOSEN)").
#                              An unknown CHOSEN: a line on standard error
#                              and status 2
#
# The limits are scaled by `limit` inside poll, wait_window and wait_exit:
# callers pass the released program's limits.

# shellcheck source=children.sh
. "$(dirname "${BASH_SOURCE[0]}")/children.sh"

# A test that ctest is about to end for its time says first what it still
# runs: TILEWAVE_TEST_TIMEOUT (set from the test's TIMEOUT) seconds after the
# start less 30, a watchdog lists the test's processes, each with the
# seconds it has run, and so names the command that hangs. It looks each
# second whether the test still runs (whether it is still the watchdog's
# parent), and ends with it; a test started by another test has none.
if [ -n "${TILEWAVE_TEST_TIMEOUT:-}" ] && [ -z "${TILEWAVE_WATCHDOG:-}" ]; then
    export TILEWAVE_WATCHDOG=$$
    (
        # The watchdog runs while it is the test's child ($$ is the test's
        # shell here too).
        # The time is the clock's (bash's SECONDS), not a count of its
        # sleeps: on a loaded machine each sleep and look takes longer.
        watchdog=$BASHPID
        deadline=$((SECONDS + TILEWAVE_TEST_TIMEOUT - 30))
        while [ "$SECONDS" -lt "$deadline" ] && child_runs "$watchdog"; do
            sleep 1 >/dev/null 2>&1
        done
        if child_runs "$watchdog"; then
            echo "still running $((TILEWAVE_TEST_TIMEOUT - 30)) s after the start (seconds run, command):"
            ps -eo pid=,ppid=,etimes=,args= | awk -v top="$$" -v me="$watchdog" '
                { parent[$1] = $2; line[$1] = $0 }
                END {
                    for (p in line) {
                        q = p
                        while (q in parent && q != top && q != me && q > 1) q = parent[q]
                        if (q == top && p != me) { $0 = line[p]; $1 = $2 = ""; print " " substr($0, 3) }
                    }
                }' | sort -k1,1nr
        fi
    ) &
fi

passed=0
failed=0
skipped=0
# What the helpers set, for the scripts that read them.
status=
ended_after=
win=
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
unjudged() { skipped=$((skipped + 1)); echo "not judged: $*"; }
summary() { # NAME
    local counts="$failed failed"
    [ "$passed" -gt 0 ] && counts="$passed passed, $counts"
    [ "$skipped" -gt 0 ] && counts="$counts, $skipped skipped"
    echo "$1: $counts"
    [ "$failed" -eq 0 ] || return 1
    [ "$skipped" -eq 0 ] || return 77
}

# A test that cannot run here is skipped, except on CI's machine, which has
# every tool: there a skip would hide a test that never ran.
skip_test() { # REASON
    if [ "${CI:-}" = true ]; then
        echo "FAILED: $* (CI=true: nothing is skipped)"
        exit 1
    fi
    echo "skipped: $*"
    exit 77
}
require() { # TOOL...
    local tool
    for tool in "$@"; do
        if [[ "$tool" = */* ]]; then
            [ -e "$tool" ] || skip_test "$tool is not there"
        else
            command -v "$tool" >/dev/null || skip_test "$tool is not installed"
        fi
    done
}

load=
busy_machine() {
    load="$(cut -d' ' -f1 /proc/loadavg) on $(nproc)"
    awk -v n="$(nproc)" '{ exit !($1 >= n) }' /proc/loadavg
}

limit() { awk -v s="$1" -v f="${SLOWDOWN:-1}" 'BEGIN { print s * f }'; }
now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# The deadline is on the clock, not a count of tries: on a loaded machine
# each try takes longer, and the limit stays the time it says.
poll() { # SECONDS COMMAND...
    local deadline
    deadline=$(awk -v n="$(now)" -v s="$(limit "$1")" 'BEGIN { printf "%.3f", n + s }')
    shift
    until "$@"; do
        if awk -v n="$(now)" -v d="$deadline" 'BEGIN { exit !(n > d) }'; then
            "$@"
            return
        fi
        sleep 0.05
    done
}

window_named() { # NAME: sets win to the first visible window so named
    win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$win" ]
}
wait_window() { # SECONDS [NAME]
    win=
    poll "$1" window_named "${2:-^tilewave\$}"
}

gone() { ! child_runs "$1"; }
wait_exit() { # SECONDS [PID] [START]
    local process=${2:-$pid} start=${3:-}
    [ -n "$start" ] || start=$(now)
    if ! poll "$1" gone "$process"; then
        # Late on a machine busier than its processors, where the machine
        # rather than the program may have made it so: given up to ten times
        # the limit (20 s more at most), an end leaves the time unjudged and
        # its status to the caller. No end at all still times out.
        local more
        more=$(awk -v s="$1" 'BEGIN { m = 9 * s; print (m < 20 ? m : 20) }')
        if ! busy_machine || ! poll "$more" gone "$process"; then
            status=timeout
            signal_children -KILL "$process"
            wait "$process" 2>/dev/null
            return 1
        fi
        unjudged "an end $(seconds_since "$start") s after the cue (limit $(limit "$1") s), on a machine busier than its processors (load $load)"
    fi
    wait "$process"
    status=$?
    ended_after=$(seconds_since "$start")
    return 0
}

screen_lit() { # [CROP]
    local m
    m=$(import -window root ${1:+-crop "$1"} -depth 8 -format '%[fx:maxima]' info: 2>/dev/null)
    [ -n "$m" ] && awk -v m="$m" 'BEGIN { exit !(m > 0) }'
}

# Keys go where the X server's input focus is. The window manager can call a
# window active before its program has taken the focus (Wine takes it when
# the program handles its messages), and xdotool's --sync can wait for ever
# under Wine: the input focus itself is polled.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
activated() { # WINDOW: asks for it to be activated, then whether it has the focus
    has_focus "$1" && return 0
    xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
    has_focus "$1"
}
focus() { # [WINDOW]
    poll 5 activated "${1:-$win}"
}
# Alt+Enter with Alt held until the program has answered (CMD, the poll for
# its new size), as a hand holds it. A program reads the keyboard's state
# when it takes the focus: a change of focus that it handles after both
# keys have been let go leaves the Return without its Alt, and Return
# alone ends tilewave. Returns CMD's status.
alt_enter() { # CMD...
    local answered=0
    xdotool keydown alt key Return
    "$@" || answered=$?
    xdotool keyup alt
    return "$answered"
}

run_scenarios() { # NAME CHOSEN SCENARIO...
    local name=$1 chosen=$2 top=$out each
    shift 2
    if [ "$chosen" != all ]; then
        for each in "$@"; do [ "$each" = "$chosen" ] && break; done
        if [ "$each" != "$chosen" ]; then
            echo "$name: no scenario $chosen; the scenarios: $*" >&2
            return 2
        fi
        set -- "$chosen"
        name="$name ($chosen)"
    fi
    for each in "$@"; do
        [ "$chosen" = all ] && echo "--- $each"
        out=$top/$each
        mkdir -p "$out"
        "scenario_${each//-/_}"
    done
    out=$top
    summary "$name"
}

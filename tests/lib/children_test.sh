#!/usr/bin/env bash
# child_runs and signal_children: a pid is taken to run, and signalled, only
# while it is a child of this shell. A process that runs but is somebody
# else's (what a reaped pid becomes once the machine goes round its pids) is
# neither, whatever kill -0 says of it. And wait_exit, which waits for a
# child: how long it waits on a busy machine and on a quiet one; and the
# watchdog that names what a test still runs near its timeout.
# usage: tests/lib/children_test.sh OUTPUT_DIR
set -u
export SLOWDOWN=1 # the limits below are the ones given
mkdir -p "$1"
out=$(cd "$1" && pwd)
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

sleep 30 &
child=$!
if child_runs "$child"; then pass "a running child runs"; else fail "a running child: not taken to run"; fi

# A sleep whose parent has ended: it runs, and is not this shell's child.
stranger=$(sleep 30 >/dev/null 2>&1 & echo $!)
if kill -0 "$stranger" 2>/dev/null && ! child_runs "$stranger"; then
    signal_children -KILL "$stranger"
    sleep 0.2
    if kill -0 "$stranger" 2>/dev/null; then
        pass "another's running process: not taken to run, and not signalled"
    else
        fail "another's running process was signalled"
    fi
else
    fail "another's running process: kill -0 $(kill -0 "$stranger" 2>&1 && echo succeeds), taken to run"
fi
kill -KILL "$stranger" 2>/dev/null

# A name with ") " and spaces in it, as /proc/PID/stat shows it.
ln -sf "$(command -v sleep)" "$out/a) 1 b"
"$out/a) 1 b" 30 &
odd=$!
# Until the exec the child is still named after the shell.
poll 5 eval '[ "$(cat "/proc/$odd/comm" 2>/dev/null)" = "a) 1 b" ]'
if child_runs "$odd"; then pass "a child named 'a) 1 b' runs"; else fail "a child named 'a) 1 b': $(cat "/proc/$odd/stat")"; fi

# A child asked about from a subshell of its own.
if (sleep 30 & inner=$!; child_runs "$inner"; ok=$?; kill "$inner"; exit $ok); then
    pass "a subshell's child runs, asked in the subshell"
else
    fail "a subshell's child: not taken to run in the subshell"
fi

# The signal given, TERM by default; the reaped child is no longer a child.
signal_children -KILL "$child"
wait "$child" 2>/dev/null
killed=$?
signal_children "$odd"
wait "$odd"
termed=$?
if [ "$killed" = 137 ] && [ "$termed" = 143 ]; then
    pass "-KILL ends a child with 137, the default with 143"
else
    fail "signals: -KILL gave $killed, the default $termed"
fi
if ! child_runs "$child" && gone "$child"; then pass "a reaped child is gone"; else fail "a reaped child still runs"; fi
if ! child_runs "" && ! child_runs 999999999; then pass "no pid, or one that is free: not running"; else fail "an empty or free pid runs"; fi

# wait_exit: late on a busy machine, an end within ten times the limit is
# waited for and its time left unjudged; on a quiet one, late is a timeout.
# The end comes at 2.5 s of a 0.5 s limit, 2 s from either bound, which a
# wait on a loaded machine overshoots by far less.
busy_machine() { load="(a test's)"; return 0; }
sleep 2.5 &
pid=$!
before=$skipped
if wait_exit 0.5 && [ "$status" = 0 ] && [ "$skipped" = $((before + 1)) ]; then
    pass "busy: an end at 2.5 s of a 0.5 s limit is waited for, status 0, the time unjudged"
else
    fail "busy: an end at 2.5 s of a 0.5 s limit: status $status, $((skipped - before)) unjudged"
fi
skipped=$before
sleep 30 &
pid=$!
if ! wait_exit 0.1 && [ "$status" = timeout ] && gone "$pid"; then
    pass "busy: no end within ten times the limit is a timeout, and the process is killed"
else
    fail "busy: no end: status $status"
fi
busy_machine() { load="(a test's)"; return 1; }
sleep 2.5 &
pid=$!
if ! wait_exit 0.5 && [ "$status" = timeout ] && [ "$skipped" = "$before" ] && gone "$pid"; then
    pass "quiet: an end after the limit is a timeout, and the process is killed"
else
    fail "quiet: an end at 2.5 s of a 0.5 s limit: status $status"
fi

# The watchdog: 30 s before the test's timeout it names what still runs;
# a test that ends first is not held up by it.
lib=$(cd "$(dirname "$0")" && pwd)
started=$(now)
said=$(env -u TILEWAVE_WATCHDOG TILEWAVE_TEST_TIMEOUT=31 bash -c ". '$lib/checks.sh'; sleep 3.5" | cat)
took=$(seconds_since "$started")
if [[ "$said" == "still running 1 s after the start"*" sleep 3.5"* ]] && [[ "$said" != *" ps -eo"* ]]; then
    pass "a test still running at its timeout less 30 s: the watchdog names its sleep, in $took s"
else
    fail "the watchdog said [$said]"
fi
# On a machine so busy that each of its one-second sleeps takes 4 s, it
# still speaks at the time it says.
mkdir -p "$out/slow-bin"
printf '#!/bin/sh\nexec %s 4\n' "$(command -v sleep)" >"$out/slow-bin/sleep"
chmod +x "$out/slow-bin/sleep"
said=$(env -u TILEWAVE_WATCHDOG TILEWAVE_TEST_TIMEOUT=34 PATH="$out/slow-bin:$PATH" \
    bash -c ". '$lib/checks.sh'; $(command -v sleep) 9" | cat)
if [[ "$said" == "still running 4 s after the start"*"sleep 9"* ]]; then
    pass "each sleep 4 s long: the watchdog still names what runs 4 s after the start"
else
    fail "each sleep 4 s long: the watchdog said [$said] within the test's 9 s"
fi
started=$(now)
said=$(env -u TILEWAVE_WATCHDOG TILEWAVE_TEST_TIMEOUT=40 bash -c ". '$lib/checks.sh'; sleep 0.5" | cat)
took=$(seconds_since "$started")
if [ -z "$said" ] && awk -v t="$took" 'BEGIN { exit !(t < 0.5 + 1.5 * 3) }'; then
    pass "a test that ends first: the watchdog says nothing and ends with it ($took s for a 0.5 s test)"
else
    fail "a test that ends first: [$said] in $took s"
fi

summary children_test

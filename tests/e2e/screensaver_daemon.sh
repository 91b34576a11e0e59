#!/usr/bin/env bash
# The installed hack under Debian's own xscreensaver daemon, on a virtual X
# server: the build installed into a staging prefix, a ~/.xscreensaver whose
# programs: line runs it from there, the daemon started as an unprivileged
# user (it refuses to run as root: as root the test runs it as nobody, with
# a home of its own). xscreensaver-command -activate: the screen shows an
# exact frame of the effect at 4:3 with its bars, drawn by the hack into the
# daemon's window; -deactivate: the daemon's helper signals the hack, and the
# hack has ended within a second of that signal (which it reports under
# TILEWAVE_DEBUG_STOP), nothing of it left. The daemon's own part, from
# -deactivate to the signal, is bounded apart and loosely: on a loaded
# machine xscreensaver takes seconds. Twice, as the daemon starts a new hack
# each time.
# With --installed, the package's hack in /usr/libexec/xscreensaver instead,
# named in the programs: line by its name alone as the README says, which
# the daemon finds there (with --installed=PREFIX, in PREFIX/libexec/
# xscreensaver, put on the daemon's PATH).
# usage: screensaver_daemon.sh BUILD_DIR|--installed[=PREFIX] MATCH_SCREENSHOT OUTPUT_DIR
set -u
build=$1
matcher=$2
out=$3
for tool in Xvfb xscreensaver xscreensaver-command import convert xdpyinfo xwininfo pgrep setpriv; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
out=$(realpath "$out")
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"

# Everything the daemon's user reads lives in a folder of its own that it
# can reach whatever the build folder's permissions.
stage=$(mktemp -d /tmp/tilewave-daemon-XXXXXX)
chmod 755 "$stage"
daemon_pid=
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
# shellcheck source=../lib/screens.sh
. "$(dirname "$0")/../lib/screens.sh"
cleanup() {
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    stop_virtual_x
    rm -rf "$stage"
}
trap cleanup EXIT

path=$PATH
case $build in
    --installed*)
        prefix=/usr
        [ "$build" = --installed ] || prefix=${build#--installed=}
        hack=$prefix/libexec/xscreensaver/tilewave-screensaver
        command=tilewave-screensaver
        [ "$prefix" = /usr ] || path=$PATH:$prefix/libexec/xscreensaver
        ;;
    *)
        cmake --install "$build" --prefix "$stage/usr" >"$out/install.log" 2>&1 ||
            { fail "cmake --install: $(tail -n 3 "$out/install.log")"; exit 1; }
        hack=$stage/usr/libexec/xscreensaver/tilewave-screensaver
        command=$hack
        ;;
esac
[ -x "$hack" ] || { fail "no hack installed at $hack"; exit 1; }

home=$stage/home
mkdir -p "$home"
# Never on its own (an hour), no lock, no fading, the one hack.
cat >"$home/.xscreensaver" <<EOF
timeout:	1:00:00
cycle:		0
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
grabDesktopImages:	False
mode:		one
selected:	0
programs:	\\
  "Tilewave"  $command --root \\n\\
EOF
# A sanitizer build's suppressions, where the daemon's user can read them.
lsan=${LSAN_OPTIONS:-}
if [[ $lsan =~ suppressions=([^:]+) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
    cp "${BASH_REMATCH[1]}" "$stage/lsan.supp"
    chmod 644 "$stage/lsan.supp"
    lsan=${lsan/suppressions=${BASH_REMATCH[1]}/suppressions=$stage/lsan.supp}
fi
user=(env HOME="$home" PATH="$path" LSAN_OPTIONS="$lsan" TILEWAVE_DEBUG_STOP=1)
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$home"
    user+=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
as_user() { "${user[@]}" "$@"; }

screen_w=1280
screen_h=720
start_virtual_x "$screen_w" "$screen_h" "$out" || exit 1
# env and setpriv run the daemon in their own process: this is its pid. A
# log of the run before would be read before the daemon truncates it.
rm -f "$out/daemon.log"
"${user[@]}" xscreensaver --no-splash --verbose >"$out/daemon.log" 2>&1 &
daemon_pid=$!
if poll 10 eval 'as_user xscreensaver-command -time >/dev/null 2>&1'; then
    pass "the daemon runs as $(ps -o user= -p "$daemon_pid")"
else
    fail "the daemon did not start: $(tail -n 5 "$out/daemon.log")"
    exit 1
fi

all_ended() { # PID...: none of them is a live process
    local p
    for p in "$@"; do
        case "$(ps -o stat= -p "$p" 2>/dev/null)" in "" | Z*) ;; *) return 1 ;; esac
    done
}
# The processes running the hack's executable, however the command named it.
hack_pids() {
    local p
    for p in $(pgrep -f tilewave-screensaver); do
        [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$hack" ] && echo "$p"
    done | sort | tr '\n' ' ' | sed 's/ $//'
}

# Whether the hack is gone: no process runs its executable, and none of
# PID... lives. Sets checked to when the check began.
checked=
hack_gone() { # PID...
    checked=$(now)
    [ -z "$(hack_pids)" ] && all_ended "$@"
}

# How long xscreensaver may take, from -deactivate, to signal the hack: it
# takes 2-3 s on a machine loaded beyond its cores.
daemon_limit=10
for round in 1 2; do
    activated=$(now)
    as_user xscreensaver-command -activate >>"$out/command.log" 2>&1
    if poll 10 eval '[ -n "$(hack_pids)" ]'; then
        pids=$(hack_pids)
        pass "round $round: -activate runs the hack (pid $pids)"
    else
        fail "round $round: -activate ran no hack: $(tail -n 5 "$out/daemon.log")"
        continue
    fi
    # Drawn into the daemon's window, the one XSCREENSAVER_WINDOW names.
    given=$(tr '\0' '\n' <"/proc/${pids%% *}/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
    if [ -n "$given" ] && xwininfo -id "$given" 2>/dev/null | grep -q "Width: $screen_w"; then
        pass "round $round: the daemon gives its ${screen_w}-wide window $given"
    else
        fail "round $round: XSCREENSAVER_WINDOW is '$given'"
    fi
    name=daemon-round-$round
    check_screen "$name" "round $round: the screen shows the effect at 4:3" match_screen "$name" "$activated"
    deactivated=$(now)
    as_user xscreensaver-command -deactivate >>"$out/command.log" 2>&1
    # The daemon's helper ends at once and leaves its hacks to the system,
    # which reaps them in its own time: ended means no process of that
    # program runs, a zombie at most waiting to be reaped. The wait covers
    # the daemon's part and the hack's; each is judged apart below.
    # Each check notes when it began: the one that finds the hack gone
    # times its end, so that how long a check takes on a busy machine does
    # not count against the hack.
    # shellcheck disable=SC2086 # one pid a word
    if poll $((daemon_limit + 1)) hack_gone $pids; then
        ended=$checked
    else
        ended=
        # shellcheck disable=SC2046 # one pid a word
        kill -KILL $(hack_pids) 2>/dev/null
    fi
    # When the signal came, as the hack saw it.
    poll 2 grep -q "^tilewave-screensaver: pid ${pids%% *}: stop signal" "$out/daemon.log"
    signalled=$(sed -n "s/^tilewave-screensaver: pid ${pids%% *}: stop signal [0-9]* at \([0-9.]*\)$/\1/p" \
        "$out/daemon.log" | head -n 1)
    if [ -z "$signalled" ]; then
        fail "round $round: -deactivate: the hack got no stop signal within $(limit "$daemon_limit") s${ended:- and still runs: $(hack_pids)}"
        continue
    fi
    by_daemon=$(awk -v a="$deactivated" -v b="$signalled" 'BEGIN { printf "%.3f", b - a }')
    if awk -v t="$by_daemon" -v l="$(limit "$daemon_limit")" 'BEGIN { exit !(t < l) }'; then
        pass "round $round: -deactivate: xscreensaver signalled the hack $by_daemon s later (limit $(limit "$daemon_limit") s)"
    else
        fail "round $round: -deactivate: xscreensaver signalled the hack only $by_daemon s later (limit $(limit "$daemon_limit") s)"
    fi
    if [ -z "$ended" ]; then
        fail "round $round: the hack still runs $(seconds_since "$signalled") s after its stop signal"
        continue
    fi
    by_hack=$(awk -v a="$signalled" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
    # Late, but ended, on a machine busier than its cores: unjudged, as the
    # machine may have held it back.
    if awk -v t="$by_hack" -v l="$(limit 1)" 'BEGIN { exit !(t < l) }'; then
        pass "round $round: the hack ended $by_hack s after its stop signal (limit $(limit 1) s)"
    elif busy_machine; then
        unjudged "round $round: the hack ended $by_hack s after its stop signal (limit $(limit 1) s), on a machine busier than its cores (load $load)"
    else
        fail "round $round: the hack ended only $by_hack s after its stop signal (limit $(limit 1) s)"
    fi
done
# What the hack said, through the daemon's log: nothing but the times of
# its stop signals.
said=$(grep -E '^tilewave-screensaver|Sanitizer|runtime error' "$out/daemon.log" |
    grep -Ev '^tilewave-screensaver: pid [0-9]+: stop signal [0-9]+ at [0-9.]+$' | head -n 5)
if [ -z "$said" ]; then pass "the hack said nothing"; else fail "the hack said: $said"; fi

summary screensaver_daemon

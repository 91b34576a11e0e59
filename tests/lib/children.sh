# The shell reaps a background job as soon as it ends, and its pid is then
# free for the next process started anywhere on the machine. pid_max is
# 32768 by default, and a loaded test machine goes round it in seconds, so
# a pid kept in a variable can name another test's X server a minute later.
# A pid is signalled, or taken to run, only while it is this shell's child.
# Source it.
# shellcheck shell=bash

# child_runs PID: PID is a child of this shell (or of the subshell asking)
# that has not been reaped. A zombie counts: its pid is not free yet.
child_runs() {
    local stat
    [ -n "${1:-}" ] && read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    # "PID (NAME) STATE PPID ...": the name may hold spaces and brackets,
    # so it is cut off at the last ") ".
    stat=${stat##*) }
    stat=${stat#* }
    stat=${stat%% *}
    [ "$stat" = "$$" ] || [ "$stat" = "$BASHPID" ]
}

# signal_children [-SIGNAL] PID...: the signal (TERM unless given) to each
# PID that child_runs; any other PID is left alone. Returns 0.
signal_children() {
    local signal=-TERM p
    case "${1:-}" in -*) signal=$1 && shift ;; esac
    for p in "$@"; do
        if child_runs "$p"; then kill "$signal" "$p" 2>/dev/null; fi
    done
    return 0
}

#!/usr/bin/env bash
# Runs a test, or the build a test needs, once what it needs is there: each
# TOOL a command on PATH, or a path (with a slash) that exists, and each
# --built PATH made, as SCRIPT makes it. Where one is missing the test is
# skipped (status 77, ctest's SKIP_RETURN_CODE) with a line that names it;
# under CI=true, whose machine has every tool, it fails instead.
# usage: tests/lib/needs.sh [--built PATH SCRIPT]... [TOOL]... -- COMMAND [ARG...]
set -u
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
while [ $# -gt 0 ]; do
    case $1 in
        --) shift; break ;;
        --built)
            [ $# -ge 3 ] || { echo "needs.sh: --built takes a path and the script that makes it" >&2; exit 2; }
            [ -e "$2" ] || skip_test "$2 is not built ($3 makes it)"
            shift 3 ;;
        *) require "$1"; shift ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: tests/lib/needs.sh [--built PATH SCRIPT]... [TOOL]... -- COMMAND [ARG...]" >&2; exit 2; }
exec "$@"

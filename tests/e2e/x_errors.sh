#!/usr/bin/env bash
# The X error handler's tests, on a virtual X server of their own.
# usage: x_errors.sh TEST_PROGRAM OUTPUT_DIR
set -u
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
mkdir -p "$2"
# shellcheck source=../lib/virtual_x.sh
. "$(dirname "$0")/../lib/virtual_x.sh"
trap stop_virtual_x EXIT
start_virtual_x 320 240 "$2" - || exit 1
"$1"

#!/usr/bin/env bash
# The arm64 package's libretro core under qemu-user, with the arm64
# libraries of Debian's multiarch: the tests' own frontend, built for
# aarch64 with clang, loads it (dlopen), runs it and writes its frames; each
# is the model's, pixel for pixel, at the start, past the first second, and
# after a state saved and loaded again (a truncated copy of it refused).
# usage: arm64_core_test.sh ARM64_DEB LIBRETRO_API_DIR MATCHER OUTPUT_DIR
# LIBRETRO_API_DIR: the folder with libretro.h (the build's
# backends/libretro/api); MATCHER: tests/libretro/tilewave_libretro_match.
set -u
deb=$1
api=$2
matcher=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/checks.sh
. "$here/../lib/checks.sh"
for tool in qemu-aarch64 dpkg-deb clang++; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -e /lib/ld-linux-aarch64.so.1 ] || { echo "skipped: the arm64 libraries are not installed"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
dpkg-deb -x "$deb" "$out/root" || exit 1
core=$out/root/usr/lib/aarch64-linux-gnu/libretro/tilewave_libretro.so
[ -e "$core" ] || { fail "no core in $deb"; summary "arm64 core test"; exit; }

frontend=$out/frontend
if ! clang++ --target=aarch64-linux-gnu -std=c++20 -O2 -Wall -I"$api" \
        "$here/frontend.cpp" "$here/core_host.cpp" -o "$frontend" -ldl 2>"$out/build.log"; then
    fail "the arm64 frontend does not build: $(head -n3 "$out/build.log")"
    summary "arm64 core test"
    exit
fi

launch() { # NAME ARGS...
    local name=$1
    shift
    qemu-aarch64 "$frontend" "$core" "$out/$name.raw" "$@" 2>"$out/$name.err"
}
# shellcheck source=core_frames.sh
. "$here/core_frames.sh"
run_core_frames
summary "arm64 core test"

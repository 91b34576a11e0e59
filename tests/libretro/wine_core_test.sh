#!/usr/bin/env bash
# The Windows zip's libretro core under Wine: the tests' own frontend,
# cross-built with mingw-w64, loads the DLL (LoadLibrary), runs it (its
# driver on a fiber) and writes its frames; each is the model's, pixel for
# pixel, also after a state saved and loaded again (a truncated copy of it
# refused), and the core unloads cleanly at the end.
# usage: wine_core_test.sh BUILD_WINDOWS_DIR LIBRETRO_API_DIR MATCHER OUTPUT_DIR
# BUILD_WINDOWS_DIR: scripts/build-windows's folder (its zip holds the
# core); LIBRETRO_API_DIR: the folder with libretro.h (the build's
# backends/libretro/api); MATCHER: tests/libretro/tilewave_libretro_match.
set -u
api=$2
matcher=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/checks.sh
. "$here/../lib/checks.sh"
# shellcheck source=../lib/wine.sh
. "$here/../lib/wine.sh"
wine_folders "$1" . "$4"
wine_start x86_64-w64-mingw32-g++-posix
trap wine_stop EXIT
dll=$package/tilewave_libretro.dll
[ -e "$dll" ] || { fail "the zip holds no tilewave_libretro.dll"; summary "Wine core test"; exit; }
cp "$dll" "$out/"

if ! x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static -I"$api" \
        "$here/frontend.cpp" "$here/core_host.cpp" -o "$out/frontend.exe" 2>"$out/build.log"; then
    fail "the Windows frontend does not build: $(head -n3 "$out/build.log")"
    summary "Wine core test"
    exit
fi

launch() { # NAME ARGS...
    local name=$1
    shift
    (cd "$out" && env -u DISPLAY "$wine" frontend.exe tilewave_libretro.dll "$name.raw" "$@" \
        </dev/null 2>"$name.err")
}
# shellcheck source=core_frames.sh
. "$here/core_frames.sh"
run_core_frames
summary "Wine core test"

#!/usr/bin/env bash
# The Windows zip's libretro core under Wine: the tests' own frontend,
# cross-built with mingw-w64, loads the DLL (LoadLibrary), runs it (its
# driver on a fiber) and writes its frames; each is the model's, pixel for
# pixel, also after a state saved and loaded again (a truncated copy of it
# refused), and the core unloads cleanly at the end.
# usage: wine_core_test.sh BUILD_WINDOWS_DIR LIBRETRO_API_DIR MATCHER OUTPUT_DIR
# BUILD_WINDOWS_DIR: scripts/build-windows's folder (its package/ holds the
# zip's files); LIBRETRO_API_DIR: the folder with libretro.h (the build's
# backends/libretro/api); MATCHER: tests/libretro/tilewave_libretro_match.
set -u
bw=$(realpath "$1")
api=$2
matcher=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/checks.sh
. "$here/../lib/checks.sh"
wine=/usr/lib/wine/wine64
for tool in "$wine" x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
dll=$bw/package/tilewave/tilewave_libretro.dll
[ -e "$dll" ] || { echo "FAILED: no $dll (scripts/build-windows)"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
cp "$dll" "$out/"
export WINEPREFIX=$bw/wine-prefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || env -u DISPLAY "$wine" wineboot --init </dev/null >"$out/wineboot.log" 2>&1
trap '/usr/lib/wine/wineserver -k 2>/dev/null' EXIT

if ! x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static -I"$api" \
        "$here/frontend.cpp" "$here/core_host.cpp" -o "$out/frontend.exe" 2>"$out/build.log"; then
    fail "the Windows frontend does not build: $(head -n3 "$out/build.log")"
    summary "Wine core test"
    exit
fi

# run NAME ARGS... -- FRAMES...: the frontend's frames are the model's FRAMES.
run() {
    local name=$1 args=() verdict
    shift
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    if ! (cd "$out" && env -u DISPLAY "$wine" frontend.exe tilewave_libretro.dll "$name.raw" \
            "${args[@]}" </dev/null 2>"$name.err"); then
        fail "$name: the frontend failed under Wine: $(cat "$out/$name.err")"
        return
    fi
    if verdict=$("$matcher" "$out/$name.raw" xrgb32 "$@"); then
        pass "$name: frames $*, every pixel"
    else
        fail "$name: $(grep -v 'every pixel' <<<"$verdict" | head -n3)"
    fi
}
run second 75 -- 0-74
# Saved after run 10 (frame 9), loaded after run 14: run 15 shows frame 10.
run state 18 --save-after 10 --load-after 14 -- 0-13 10-13
summary "Wine core test"

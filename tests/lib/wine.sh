# The Windows build under Wine: what its tests share. Source it after
# checks.sh; it sets no shell options.
# shellcheck shell=bash disable=SC2034 # what it sets is for the caller
#
#   wine_folders BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
#                        a test's three arguments: sets bw and linux to the
#                        two build folders and out to the output folder,
#                        made where missing (absolute paths all three)
#   wine_start TOOL...   requires Wine, unzip and each TOOL (as `require`
#                        does), makes the Wine prefix under $bw once, starts
#                        one persistent Wine server for the run (each program
#                        then starts in a fraction of a second) and unpacks
#                        the zip into $out/zip; sets wine and package (the
#                        zip's tilewave/ folder)
#   wine_new_server      ends the server and starts a new one: Wine's idea
#                        of the screen is its server's, taken from the
#                        display of the first program it ran
#   wine_stop            ends the server (for the test's EXIT trap)
#   wine_batch NAME PROGRAM
#                        writes $out/NAME.bat, which runs PROGRAM (a path
#                        under /) with the batch file's own arguments and
#                        then writes the exit status Windows gives it into
#                        $out/NAME.status: the status of its Unix process
#                        can differ, as Wine's server kills a process that
#                        takes more than a second to end after its last
#                        thread (under load the software OpenGL's teardown
#                        can), and the shell sees 137
#   wine_batch_start NAME [ARGS...]
#                        runs $out/NAME.bat with ARGS in the background, in
#                        $out, its output in $out/stdout and $out/stderr and
#                        its process in pid, with no status of an earlier run
#                        left to be read
#   windows_status NAME  that status, or "unknown" where none was written
#   text FILE            FILE without the CRs that end Windows' text lines

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
package=

wine_folders() { # BUILD_WINDOWS LINUX_BUILD OUTPUT_DIR
    bw=$(realpath "$1")
    linux=$(realpath "$2")
    mkdir -p "$3"
    out=$(realpath "$3")
}

wine_start() { # TOOL...
    require unzip "$wine" "$wineserver" "$@"
    local zip=$bw/tilewave-windows-x86_64.zip
    [ -f "$zip" ] || skip_test "$zip is not there (scripts/build-windows makes it)"
    export WINEPREFIX=$bw/wine-prefix WINEDEBUG=-all
    # The prefix is made without a display, so that no window appears.
    [ -d "$WINEPREFIX" ] || env -u DISPLAY "$wine" wineboot --init </dev/null >"$out/wineboot.log" 2>&1
    "$wineserver" -p
    rm -rf "$out/zip" && mkdir -p "$out/zip"
    if ! unzip -q "$zip" -d "$out/zip"; then
        fail "$zip does not unpack"
        exit 1
    fi
    package=$out/zip/tilewave
}

wine_new_server() {
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w
    "$wineserver" -p
}

wine_stop() { "$wineserver" -k 2>/dev/null; }

wine_batch() { # NAME PROGRAM
    printf '%s\r\n' '@echo off' "\"Z:${2//\//\\}\" %*" "echo status %errorlevel% > $1.status" \
        >"$out/$1.bat"
}

wine_batch_start() { # NAME [ARGS...]
    local name=$1
    shift
    rm -f "$out/$name.status"
    (cd "$out" && exec "$wine" cmd /c "$name.bat" "$@") >"$out/stdout" 2>"$out/stderr" &
    pid=$!
}

windows_status() { # NAME
    local status
    status=$(tr -d '\r' <"$out/$1.status" 2>/dev/null | awk '{ print $2 }')
    echo "${status:-unknown}"
}

text() { tr -d '\r' <"$1"; }

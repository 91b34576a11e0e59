#!/usr/bin/env bash
# The packages build to the same bytes: the last commit cloned into two
# folders of different paths and built in each, one after the other, the
# second under another umask and time zone; the amd64 and arm64 Debian
# packages, the Windows zip and the web build must be byte for byte the
# same, and no program in the zip may hold a clone's path.
#
# The Windows libraries: the first clone takes them from this tree's
# build-windows/deps/ when it has them (or from the cache folder, as
# scripts/build-windows does). The second builds them again from an empty
# cache folder in its own path, umask and time zone, unless they are proven
# to build to the same bytes already: recorded so in the cache folder by an
# earlier run of this test on this machine, or the same as the sums in
# tests/reproducible/windows-libraries.sha256, which come from such a
# rebuild (a fresh machine, CI's, builds them from scratch in its own folder
# for the first build, and the sums compare that build with one made
# elsewhere, so that CI builds them once, not twice). Proven, the second
# clone takes the first's libraries, and the programs alone are built
# again. TILEWAVE_REBUILD_LIBRARIES=1 builds them again all the same.
# usage: build_twice.sh [--first-is-this-tree] OUTPUT_DIR [PART...]
# PART: deb, arm64, windows, web (default: all four). JOBS sets the
# parallel jobs of each build. --first-is-this-tree (for scripts/test, which
# has just built every part here): this tree's own packages are the first
# build when it holds the last commit unchanged, and only the second is made.
set -u
this_tree=
[ "${1:-}" = --first-is-this-tree ] && { this_tree=1; shift; }
out=$1
shift
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(deb arm64 windows web)
for tool in git cmp; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
top=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$top" rev-parse HEAD) || { echo "skipped: not a git checkout"; exit 77; }
if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
    echo "note: the working tree has changes; the clones build the last commit, $commit"
    this_tree=
fi
rm -rf "$out"
mkdir -p "$out"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# What each part makes, relative to the clone.
artefacts() { # PART
    case $1 in
        deb) ls build-deb/tilewave_*_amd64.deb build-deb/libretro-tilewave_*_amd64.deb ;;
        arm64) ls build-deb-arm64/tilewave_*_arm64.deb build-deb-arm64/libretro-tilewave_*_arm64.deb ;;
        windows) ls build-windows/tilewave-windows-x86_64.zip ;;
        web) ls build-web/*.html build-web/*.js build-web/*.wasm ;;
    esac
}
build_part() { # PART
    case $1 in
        deb) scripts/build-deb ;;
        arm64) scripts/build-deb --arch arm64 ;;
        windows) TILEWAVE_CACHE=${windows_cache:-${TILEWAVE_CACHE:-}} scripts/build-windows ;;
        web) scripts/build-web ;;
    esac
}

# CLONE: clones the commit and builds every part there.
build_all() {
    local clone=$1 part started
    git clone -q --no-local "$top" "$clone" && git -C "$clone" checkout -q "$commit" || return 1
    for part in "${parts[@]}"; do
        if [ "$part" = windows ] && [ -n "$windows_deps" ] && [ -d "$windows_deps" ]; then
            mkdir -p "$clone/build-windows" && cp -a "$windows_deps" "$clone/build-windows/deps"
        fi
        started=$(date +%s)
        (cd "$clone" && build_part "$part") >"$clone.$part.log" 2>&1 ||
            { fail "$part: the build in $clone failed (log: $clone.$part.log)"; continue; }
        echo "$part built in $clone in $(($(date +%s) - started)) s"
        if [ "$part" = windows ] && grep -q '^cross-building' "$clone.$part.log"; then
            echo "  with its libraries, built there: $(grep '^libraries built' "$clone.$part.log")"
        fi
    done
}

# The Windows libraries' bytes: every archive and header the programs are
# built from (not the .pc and CMake files, which name their folder).
library_sums() { # DEPS_DIR
    (cd "$1" && find lib include -type f \( -name '*.a' -o -path 'include/*' \) | LC_ALL=C sort |
        xargs -d '\n' sha256sum)
}
record=$top/tests/reproducible/windows-libraries.sha256
windows_cache=
windows_deps=$top/build-windows/deps
windows=
for part in "${parts[@]}"; do [ "$part" = windows ] && windows=1; done

if [ -n "$this_tree" ]; then
    first_dir=$top
    echo "the first build: this tree's, of $commit"
else
    first_dir=$out/first/tilewave
    build_all "$first_dir"
fi

# Whether the second clone builds the Windows libraries again.
if [ -n "$windows" ]; then
    windows_deps=$first_dir/build-windows/deps
    stamp=$(cd "$windows_deps" 2>/dev/null && find . -maxdepth 1 -name '.built-*' -printf '%f\n' | head -n1)
    cache=${TILEWAVE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tilewave}
    proof=$cache/windows-deps$stamp/.reproducible
    proven=
    if [ -z "$stamp" ]; then
        proven=
    elif [ "$cache" != none ] && [ -e "$proof" ]; then
        proven="recorded in $proof"
    elif [ -s "$record" ] && [ "$(head -n1 "$record")" = "# $stamp" ] &&
         [ "$(library_sums "$windows_deps")" = "$(tail -n +2 "$record")" ]; then
        proven="the same as those of $record"
    fi
    if [ -n "$proven" ] && [ "${TILEWAVE_REBUILD_LIBRARIES:-0}" = 0 ]; then
        echo "the Windows libraries $stamp are proven to build to the same bytes ($proven): the second build takes them"
    else
        echo "the Windows libraries ${stamp:-(none)} are built again in the second clone, from an empty cache folder"
        windows_deps=
        windows_cache=$out/empty-cache
        mkdir -p "$windows_cache"
    fi
fi

# Another path, later, another umask and another local time.
umask_before=$(umask)
umask 002
TZ=Pacific/Auckland build_all "$out/second/tilewave-again"
umask "$umask_before"

for part in "${parts[@]}"; do
    first=$(cd "$first_dir" && artefacts "$part" 2>/dev/null | sort)
    second=$(cd "$out/second/tilewave-again" && artefacts "$part" 2>/dev/null | sort)
    if [ -z "$first" ] || [ "$first" != "$second" ]; then
        fail "$part: made '$first' in one folder and '$second' in the other"
        continue
    fi
    for file in $first; do
        a=$first_dir/$file
        b=$out/second/tilewave-again/$file
        if cmp -s "$a" "$b"; then
            echo "ok: $part: $file the same ($(stat -c %s "$a") bytes)"
            continue
        fi
        fail "$part: $file differs: $(cmp "$a" "$b" 2>&1 | head -n1)"
        # What differs inside an archive: its listing, then its members.
        case $file in
            *.deb) diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") | head -n 10
                   for member in $(dpkg-deb -c "$a" | awk '$1 ~ /^-/ { print $6 }'); do
                       cmp -s <(dpkg-deb --fsys-tarfile "$a" | tar -xOf - "$member") \
                              <(dpkg-deb --fsys-tarfile "$b" | tar -xOf - "$member") ||
                           echo "  $member differs"
                   done
                   diff <(dpkg-deb -I "$a") <(dpkg-deb -I "$b") | head -n 10 ;;
            *.zip) diff <(unzip -Z -v "$a" | grep -vi 'offset\|zipfile') \
                        <(unzip -Z -v "$b" | grep -vi 'offset\|zipfile') | head -n 20 ;;
        esac
    done
done
second_dir=$out/second/tilewave-again
if [ -n "$windows" ] && [ -f "$second_dir/build-windows/tilewave-windows-x86_64.zip" ]; then
    # No clone's path in a program (the zip's members compressed, so unpacked).
    for dir in "$first_dir" "$second_dir"; do
        unzip -p "$second_dir/build-windows/tilewave-windows-x86_64.zip" | grep -a -q -F "$dir" &&
            fail "windows: a program in the zip holds the path $dir"
    done
    if [ -n "$windows_cache" ] && [ -n "$stamp" ]; then
        # Built again: the libraries themselves compared, and when they are
        # the same, the proof recorded with the cache (and the sums written
        # beside the test's output, for tests/reproducible/).
        if [ "$(library_sums "$first_dir/build-windows/deps")" != "$(library_sums "$second_dir/build-windows/deps")" ]; then
            fail "windows: the libraries built again differ: $(diff <(library_sums "$first_dir/build-windows/deps") \
                <(library_sums "$second_dir/build-windows/deps") | grep '^>' | head -n 5 | tr '\n' ' ')"
        elif [ "$failed" -eq 0 ]; then
            { echo "# $stamp"; library_sums "$second_dir/build-windows/deps"; } >"$out/windows-libraries.sha256"
            if [ "$cache" != none ] && [ -d "$cache/windows-deps$stamp" ]; then
                date -u "+the same bytes built again in $second_dir on %F %T UTC" >"$proof"
                echo "recorded: the Windows libraries $stamp build to the same bytes ($proof)"
            fi
            cmp -s "$out/windows-libraries.sha256" "$record" ||
                echo "note: $record does not hold these libraries' sums; they are in $out/windows-libraries.sha256"
        fi
    fi
fi
[ "$failed" -eq 0 ] && echo "reproducible build test passed"
exit "$failed"

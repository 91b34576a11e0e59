#!/usr/bin/env bash
# The packages build to the same bytes: the last commit cloned into two
# folders of different paths and built in each, one after the other, the
# second under another umask and time zone; the amd64 and arm64 Debian
# packages, the Windows zip and the web build must be byte for byte the
# same. The Windows libraries, built once, are shared by both (they are not
# what is compared): the first clone takes them from this tree's
# build-windows/deps/ when it has them and passes them on to the second.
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
        deb) ls build-deb/tilewave_*_amd64.deb ;;
        arm64) ls build-deb-arm64/tilewave_*_arm64.deb ;;
        windows) ls build-windows/tilewave-windows-x86_64.zip ;;
        web) ls build-web/*.html build-web/*.js build-web/*.wasm ;;
    esac
}
build_part() { # PART
    case $1 in
        deb) scripts/build-deb ;;
        arm64) scripts/build-deb --arch arm64 ;;
        windows) scripts/build-windows ;;
        web) scripts/build-web ;;
    esac
}

# CLONE: clones the commit and builds every part there.
build_all() {
    local clone=$1 part started
    git clone -q --no-local "$top" "$clone" && git -C "$clone" checkout -q "$commit" || return 1
    for part in "${parts[@]}"; do
        if [ "$part" = windows ]; then
            local deps=$top/build-windows/deps
            [ -d "$out/windows-deps" ] && deps=$out/windows-deps
            [ -d "$deps" ] && mkdir -p "$clone/build-windows" && cp -a "$deps" "$clone/build-windows/deps"
        fi
        started=$(date +%s)
        (cd "$clone" && build_part "$part") >"$clone.$part.log" 2>&1 ||
            { fail "$part: the build in $clone failed (log: $clone.$part.log)"; continue; }
        echo "$part built in $clone in $(($(date +%s) - started)) s"
        if [ "$part" = windows ] && [ ! -d "$out/windows-deps" ]; then
            cp -a "$clone/build-windows/deps" "$out/windows-deps"
        fi
    done
}

if [ -n "$this_tree" ]; then
    first_dir=$top
    echo "the first build: this tree's, of $commit"
else
    first_dir=$out/first/tilewave
    build_all "$first_dir"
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
[ "$failed" -eq 0 ] && echo "reproducible build test passed"
exit "$failed"

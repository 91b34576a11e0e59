#!/usr/bin/env bash
# The Debian package: its fields, exactly the expected files, the
# dependencies dpkg-shlibdeps computed, the AppStream metainfo valid under
# --strict, no error from lintian and none of its hardening tags. When the
# run is CI's (CI=true, a throwaway machine) it is also installed with apt,
# run from /usr/bin (under qemu-user for arm64) and removed again.
# usage: deb_test.sh DEB TILEWAVE_CAPTURE OUTPUT_DIR [ARCHITECTURE]
# ARCHITECTURE: amd64 (the default) or arm64; the libraries of a foreign one
# are those of Debian's multiarch.
set -u
deb=$1
capture=$2
out=$3
arch=${4:-amd64}
for tool in dpkg-deb lintian readelf dpkg-architecture appstreamcli; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
version=$("$capture" --version | awk '{ print $2 }')

[ "$(basename "$deb")" = "tilewave_${version}_$arch.deb" ] || fail "package file $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tilewave ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
case "$(field Maintainer)" in
    "the tilewave authors <"*@*">") ;;
    *) fail "Maintainer: $(field Maintainer)" ;;
esac
[ "$(field Description | wc -l)" -ge 4 ] || fail "no extended description"
# The screensaver is for xscreensaver, which the rest does without.
[ "$(field Suggests)" = xscreensaver ] || fail "Suggests: $(field Suggests)"
case " $(field Depends | tr ',' ' ') " in *" xscreensaver "*) fail "Depends on xscreensaver" ;; esac

# Depends names exactly the packages that own the libraries the two programs
# link, as dpkg-shlibdeps found them.
root="$out/root"
dpkg-deb -x "$deb" "$root"
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
owner() { # the package that holds a shared library of the architecture on this machine
    local path package
    for path in "/lib/$multiarch/$1" "/usr/lib/$multiarch/$1"; do
        package=$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)
        [ -n "$package" ] && { echo "$package"; return; }
    done
}
linked=$(for program in bin/tilewave bin/tilewave-capture libexec/xscreensaver/tilewave-screensaver; do
             readelf -d "$root/usr/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
         done | sort -u | while read -r lib; do owner "$lib"; done | sort -u | tr '\n' ' ')
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ (.*//' | sort -u | tr '\n' ' ')
echo "linked from: $linked"
[ -n "$depends" ] && [ "$depends" = "$linked" ] ||
    fail "Depends: $(field Depends), but the programs link libraries of: $linked"
# The toolkit and image libraries at least, whatever else a change links.
for package in libsdl2-2.0-0 libpng16-16 libgif7 libc6; do
    case " $depends" in *" $package "*) ;; *) fail "Depends lacks $package" ;; esac
done

# The AppStream ID that software centres know tilewave by, in the names of
# its metainfo and desktop entry.
appstream_id=io.github.tilewave.tilewave
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sed 's|^\([-dlrwx]*\) \./|\1 /|' | sort -k2 >"$out/contents"
{
    for dir in /usr/ /usr/bin/ /usr/share/ /usr/share/applications/ /usr/share/doc/ \
               /usr/share/doc/tilewave/ /usr/share/icons/ /usr/share/icons/hicolor/ \
               /usr/share/man/ /usr/share/man/man1/ /usr/share/man/man6/ \
               /usr/libexec/ /usr/libexec/xscreensaver/ /usr/share/xscreensaver/ \
               /usr/share/xscreensaver/config/; do
        echo "drwxr-xr-x $dir"
    done
    for size in 32 48 64 128 256; do
        echo "drwxr-xr-x /usr/share/icons/hicolor/${size}x${size}/"
        echo "drwxr-xr-x /usr/share/icons/hicolor/${size}x${size}/apps/"
        echo "-rw-r--r-- /usr/share/icons/hicolor/${size}x${size}/apps/tilewave.png"
    done
    echo "-rwxr-xr-x /usr/bin/tilewave"
    echo "-rwxr-xr-x /usr/bin/tilewave-capture"
    echo "drwxr-xr-x /usr/share/metainfo/"
    echo "-rwxr-xr-x /usr/libexec/xscreensaver/tilewave-screensaver"
    for file in applications/$appstream_id.desktop doc/tilewave/README.md doc/tilewave/changelog.gz \
                metainfo/$appstream_id.metainfo.xml \
                doc/tilewave/copyright man/man1/tilewave-capture.1.gz man/man6/tilewave.6.gz \
                man/man6/tilewave-screensaver.6.gz xscreensaver/config/tilewave-screensaver.xml; do
        echo "-rw-r--r-- /usr/share/$file"
    done
} | sort -k2 >"$out/expected"
diff "$out/expected" "$out/contents" >"$out/contents.diff" ||
    fail "contents differ from the expected (< expected, > packaged): $(cat "$out/contents.diff")"

for program in bin/tilewave bin/tilewave-capture libexec/xscreensaver/tilewave-screensaver; do
    file -b "$root/usr/$program" | grep -q ', stripped' || fail "/usr/$program is not stripped"
    machine=$(readelf -h "$root/usr/$program" | sed -n 's/^ *Machine: *//p')
    case "$arch:$machine" in
        amd64:*X86-64 | arm64:AArch64) ;;
        *) fail "/usr/$program is built for $machine, not $arch" ;;
    esac
done
gzip -t "$root/usr/share/man/man6/tilewave.6.gz" "$root/usr/share/man/man1/tilewave-capture.1.gz" \
    "$root/usr/share/man/man6/tilewave-screensaver.6.gz" ||
    fail "a man page is not gzipped"
grep -q "Copyright (c) 2026 the tilewave authors" "$root/usr/share/doc/tilewave/copyright" ||
    fail "the copyright file has no copyright line"
grep -q "^Permission is hereby granted, free of charge" "$root/usr/share/doc/tilewave/copyright" ||
    fail "the copyright file has no MIT licence"
zcat "$root/usr/share/doc/tilewave/changelog.gz" | head -n1 | grep -q "^tilewave ($version) " ||
    fail "the changelog does not start with version $version"

# What software centres read, as packaged: valid under every rule
# (--strict fails on the informational issues too).
appstreamcli validate --strict --no-net "$root/usr/share/metainfo/$appstream_id.metainfo.xml" \
    >"$out/appstream.log" 2>&1 || fail "appstreamcli validate --strict: $(cat "$out/appstream.log")"

lintian --display-info --pedantic --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1
cat "$out/lintian.txt"
grep -q '^E: ' "$out/lintian.txt" && fail "lintian reports errors"
# Debian's hardening in every program on every architecture: fortified
# calls (clang's cross build as gcc's), read-only relocations bound at start
# (lintian tells of the fortified calls among its informational tags).
grep -q ': hardening-' "$out/lintian.txt" &&
    fail "lintian finds programs without Debian's hardening: $(grep ': hardening-' "$out/lintian.txt" | tr '\n' ' ')"

# Another architecture's package: installed through multiarch, its
# programs run under qemu-user.
emulator=
case $arch in
    "$(dpkg --print-architecture)") ;;
    arm64) emulator=qemu-aarch64 ;;
esac
if [ "${CI:-}" = true ] && { [ "$arch" = "$(dpkg --print-architecture)" ] || command -v "$emulator" >/dev/null; }; then
    if dpkg-query -W -f='${Status}' tilewave 2>/dev/null | grep -q "install ok installed"; then
        fail "tilewave is installed already; the package test installs and removes it"
    else
        tests_dir=$(cd "$(dirname "$0")/.." && pwd)
        # shellcheck disable=SC2086
        "$tests_dir/install/installed_package_test.sh" "$deb" "$capture" "$out/installed" $emulator ||
            fail "the installed package"
    fi
fi
summary "package test"

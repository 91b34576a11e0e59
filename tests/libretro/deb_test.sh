#!/usr/bin/env bash
# The libretro core's Debian package: its fields, exactly the expected files
# (the core where Debian's libretro-* packages keep theirs, the info file
# beside libretro-core-info's), the core built for the package's
# architecture, stripped, exporting the libretro entry points alone, the
# info file's fields, the AppStream metainfo valid, no error or warning from
# lintian, and the same bytes when packed again later in another time zone.
# usage: deb_test.sh DEB BUILD_DIR OUTPUT_DIR [ARCHITECTURE]
# BUILD_DIR: the build folder the package was packed in (scripts/build-deb's).
set -u
deb=$1
build=$2
out=$3
arch=${4:-amd64}
for tool in dpkg-deb lintian readelf appstreamcli dpkg-architecture cpack; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"
version=$(sed -n 's/^display_version = "\(.*\)"$/\1/p' "$(dirname "$0")/../../programs/libretro/tilewave_libretro.info")
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)

[ "$(basename "$deb")" = "libretro-tilewave_${version}_$arch.deb" ] ||
    fail "package file $(basename "$deb"), not libretro-tilewave_${version}_$arch.deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = libretro-tilewave ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
case "$(field Depends)" in
    "retroarch | libretro-frontend, libc6 "*) pass "Depends: $(field Depends)" ;;
    *) fail "Depends: $(field Depends), not a frontend and libc6" ;;
esac

dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sed 's|^\([-dlrwx]*\) \./|\1 /|' | sort -k2 >"$out/contents"
{
    for dir in /usr/ /usr/lib/ "/usr/lib/$multiarch/" "/usr/lib/$multiarch/libretro/" /usr/share/ \
               /usr/share/doc/ /usr/share/doc/libretro-tilewave/ /usr/share/libretro/ \
               /usr/share/libretro/info/ /usr/share/metainfo/; do
        echo "drwxr-xr-x $dir"
    done
    echo "-rw-r--r-- /usr/lib/$multiarch/libretro/tilewave_libretro.so"
    for file in doc/libretro-tilewave/changelog.gz doc/libretro-tilewave/copyright \
                libretro/info/tilewave_libretro.info \
                metainfo/io.github.tilewave.tilewave.libretro.metainfo.xml; do
        echo "-rw-r--r-- /usr/share/$file"
    done
} | sort -k2 >"$out/expected"
if diff "$out/expected" "$out/contents" >"$out/contents.diff"; then
    pass "the files: the core in /usr/lib/$multiarch/libretro, the info file in /usr/share/libretro/info"
else
    fail "contents differ from the expected (< expected, > packaged): $(cat "$out/contents.diff")"
fi

root=$out/root
dpkg-deb -x "$deb" "$root"
core=$root/usr/lib/$multiarch/libretro/tilewave_libretro.so
if [ -e "$core" ]; then
    file -b "$core" | grep -q ', stripped' || fail "the core is not stripped"
    machine=$(readelf -h "$core" | sed -n 's/^ *Machine: *//p')
    case "$arch:$machine" in
        amd64:*X86-64 | arm64:AArch64) pass "the core is built for $machine" ;;
        *) fail "the core is built for $machine, not $arch" ;;
    esac
    exported=$(readelf --dyn-syms -W "$core" | awk '$5 == "GLOBAL" && $7 != "UND" { print $8 }' | sort)
    others=$(grep -v '^retro_' <<<"$exported" | tr '\n' ' ')
    count=$(grep -c '^retro_' <<<"$exported")
    if [ -z "$others" ] && [ "$count" -eq 25 ]; then
        pass "the core exports the 25 libretro entry points and nothing else"
    else
        fail "the core exports $count retro_ entry points and also: $others"
    fi
fi

info=$root/usr/share/libretro/info/tilewave_libretro.info
for line in 'display_name = "tilewave"' 'authors = "the tilewave authors"' 'license = "MIT"' \
            'supports_no_game = "true"' 'systemname = "VGA mode 13h"' 'savestate = "true"'; do
    grep -qxF "$line" "$info" || fail "the info file lacks $line"
done
# The frontend reads every line as name = "value".
if grep -v '^#' "$info" | grep -v '^$' | grep -vqE '^[a-z_]+ = "[^"]*"$'; then
    fail "the info file has a line that is not name = \"value\": $(grep -v '^#' "$info" | grep -v '^$' | grep -vE '^[a-z_]+ = "[^"]*"$' | head -n1)"
fi

metainfo=$root/usr/share/metainfo/io.github.tilewave.tilewave.libretro.metainfo.xml
if appstreamcli validate --strict --no-net "$metainfo" >"$out/appstream.txt" 2>&1; then
    pass "appstreamcli validate: $(tail -n1 "$out/appstream.txt")"
else
    fail "appstreamcli validate: $(cat "$out/appstream.txt")"
fi
grep -q '<component type="addon">' "$metainfo" &&
    grep -q '<extends>com.libretro.RetroArch</extends>' "$metainfo" ||
    fail "the metainfo is not an addon of RetroArch"

lintian --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1
if grep -qE '^(E|W): ' "$out/lintian.txt"; then
    fail "lintian: $(grep -E '^(E|W): ' "$out/lintian.txt")"
else
    pass "lintian: no error or warning"
fi

# Packed again from the same build, later and in another time zone, as
# scripts/build-deb packs (umask 022, SOURCE_DATE_EPOCH the time every file
# of the package carries): the same bytes.
stamp=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk 'NR == 1 { print $4, $5 }')
epoch=$(date -u -d "$stamp" +%s 2>/dev/null)
if [ -n "$epoch" ] && [ -e "$build/CPackLibretroConfig.cmake" ]; then
    mkdir -p "$out/again"
    (cd "$build" && umask 022 && TZ=Pacific/Kiritimati SOURCE_DATE_EPOCH=$epoch \
        cpack --config CPackLibretroConfig.cmake -B "$out/again" >"$out/again.log" 2>&1)
    again=$out/again/$(basename "$deb")
    if cmp -s "$deb" "$again"; then
        pass "packed again later in another time zone: the same bytes"
    else
        fail "packed again: $(cmp "$deb" "$again" 2>&1 | head -n1) (log: $out/again.log)"
    fi
fi
summary "libretro package test"

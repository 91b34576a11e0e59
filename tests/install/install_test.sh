#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file in place, the icons
# at their sizes, the desktop entry valid, the AppStream metainfo valid and
# naming the installed desktop entry, the licence and this release, the man
# pages rendered without a warning and carrying the version, the screensaver
# where xscreensaver looks for hacks with a settings file xscreensaver can
# read.
# usage: install_test.sh BUILD_DIR OUTPUT_DIR VERSION
set -u
build=$1
out=$2
version=$3
for tool in desktop-file-validate man file convert appstreamcli xmllint; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$out"
mkdir -p "$out"
prefix="$out/prefix"
# shellcheck source=../lib/checks.sh
. "$(dirname "$0")/../lib/checks.sh"

cmake --install "$build" --prefix "$prefix" >"$out/install.log" || { cat "$out/install.log"; exit 1; }

for program in tilewave tilewave-capture; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not an installed program"
done
[ -x "$prefix/libexec/xscreensaver/tilewave-screensaver" ] ||
    fail "libexec/xscreensaver/tilewave-screensaver is not an installed program"
for file in share/man/man6/tilewave.6 share/man/man1/tilewave-capture.1 \
            share/man/man6/tilewave-screensaver.6 share/xscreensaver/config/tilewave-screensaver.xml \
            share/doc/tilewave/README.md \
            share/doc/tilewave/LICENSE; do
    [ -s "$prefix/$file" ] || fail "$file is missing"
done
for size in 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tilewave.png"
    kind=$(file -b "$icon" 2>&1)
    case "$kind" in
        "PNG image data, $size x $size, 8-bit/color RGBA"*) ;;
        *) fail "icon ${size}x${size}: $kind" ;;
    esac
done
# The 256 icon: opaque, centred on a tile whose white frames run down both
# sides (source columns 78-81 and 158-161 at 3.2 icon pixels each).
icon="$prefix/share/icons/hicolor/256x256/apps/tilewave.png"
probe=$(convert "$icon" -format '%[fx:minima.a] %[pixel:p{26,128}] %[pixel:p{232,128}] %[pixel:p{128,128}]' info: 2>&1)
case "$probe" in
    "1 srgba(255,255,255,1) srgba(255,255,255,1) srgba(255,255,255,1)") ok=0 ;; # no tile inside
    "1 srgba(255,255,255,1) srgba(255,255,255,1) srgba("*) ok=1 ;;
    *) ok=0 ;;
esac
[ "$ok" = 1 ] || fail "the 256 icon is not the opaque framed tile: alpha, frame, frame, centre = $probe"

desktop=$(find "$prefix/share/applications" -name '*.desktop' 2>/dev/null)
if [ "$(echo "$desktop" | wc -w)" != 1 ]; then
    fail "share/applications holds not one desktop entry: ${desktop:-none}"
    desktop=/nonexistent
else
    desktop-file-validate "$desktop" >"$out/desktop.log" 2>&1 ||
        fail "desktop-file-validate: $(cat "$out/desktop.log")"
    grep -qx 'Exec=tilewave' "$desktop" || fail "Exec is not tilewave"
    grep -qx 'Terminal=false' "$desktop" || fail "it runs in a terminal"
fi

metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
if [ "$(echo "$metainfo" | wc -w)" != 1 ]; then
    fail "share/metainfo holds not one metainfo file: ${metainfo:-none}"
else
    # Strict: every issue fails, the informational ones included (a
    # component ID that is not reverse DNS, a description in lower case).
    # The network is not needed for it.
    appstreamcli validate --strict --no-net "$metainfo" >"$out/appstream.log" 2>&1 ||
        fail "appstreamcli validate --strict: $(cat "$out/appstream.log")"
    # The file is named after the component, and names what is installed:
    # the desktop entry of the same ID.
    id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
    [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "metainfo file $(basename "$metainfo") for id $id"
    [ "$(basename "$desktop")" = "$id.desktop" ] ||
        fail "the desktop entry $(basename "$desktop") is not named after the component $id"
    launchable=$(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo")
    [ -n "$launchable" ] && [ -s "$prefix/share/applications/$launchable" ] ||
        fail "the metainfo's desktop entry '$launchable' is not installed"
    grep -q "<project_license>MIT</project_license>" "$metainfo" &&
        grep -q "^MIT License" "$prefix/share/doc/tilewave/LICENSE" ||
        fail "the metainfo's project licence is not the MIT licence of LICENSE"
    # This release, on the date of the changelog's latest entry.
    changelog=$(cd "$(dirname "$0")/../.." && pwd)/packaging/changelog.in
    changelog_date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n1)" +%F)
    grep -q "<release version=\"$version\" date=\"$changelog_date\">" "$metainfo" ||
        fail "the metainfo has no release $version of $changelog_date: $(grep '<release ' "$metainfo")"
fi

for page in man6/tilewave.6 man1/tilewave-capture.1 man6/tilewave-screensaver.6; do
    MANWIDTH=80 man --warnings -l "$prefix/share/man/$page" >"$out/page.txt" 2>"$out/page.err"
    [ -s "$out/page.err" ] && fail "man warns on $page: $(cat "$out/page.err")"
    grep -q "tilewave $version" "$out/page.txt" || fail "$page does not give version $version"
done
# Every option the usage names has its own entry in the page.
MANWIDTH=80 man -l "$prefix/share/man/man1/tilewave-capture.1" >"$out/capture.txt" 2>/dev/null
for option in $("$prefix/bin/tilewave-capture" --help | grep -oE -- '^ +-{1,2}[a-z]+'); do
    grep -Eq -- "^ {7}$option( |,|\$)" "$out/capture.txt" ||
        fail "tilewave-capture.1 has no entry for $option"
done

[ "$("$prefix/bin/tilewave-capture" --version)" = "tilewave-capture $version" ] ||
    fail "the installed tilewave-capture --version"
[ "$("$prefix/libexec/xscreensaver/tilewave-screensaver" --version)" = "tilewave-screensaver $version" ] ||
    fail "the installed tilewave-screensaver --version"

# The settings file as xscreensaver reads it: well-formed XML, the
# screensaver element naming the installed program (the file's own name
# too), and the command line the settings dialog gives it, which the program
# takes.
xml="$prefix/share/xscreensaver/config/tilewave-screensaver.xml"
xmllint --noout "$xml" 2>"$out/xml.err" || fail "the settings file is not well-formed: $(cat "$out/xml.err")"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = tilewave-screensaver ] ||
    fail "the settings file names $(xmllint --xpath 'string(/screensaver/@name)' "$xml")"
[ -n "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" ] || fail "the settings file has no label"
[ -n "$(xmllint --xpath 'normalize-space(/screensaver/_description)' "$xml")" ] ||
    fail "the settings file has no description"
arg=$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")
# shellcheck disable=SC2086
XSCREENSAVER_WINDOW=not-an-id "$prefix/libexec/xscreensaver/tilewave-screensaver" $arg 2>"$out/arg.err"
grep -q "XSCREENSAVER_WINDOW='not-an-id' is not a window id" "$out/arg.err" ||
    fail "the settings file's command line '$arg' is not one the program takes: $(cat "$out/arg.err")"
summary "install test"

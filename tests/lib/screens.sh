# Screenshots of a virtual X server against the effect's frames. Source it
# after checks.sh, with out (the output folder), matcher
# (tests/tilewave_match_screenshot), screen_w and screen_h set; it sets no
# shell options.
# shellcheck shell=bash disable=SC2154 # out, matcher, screen_w and screen_h are the caller's
#
#   match_screen NAME START [MATCHER OPTIONS...]
#                         a screenshot of the whole screen into
#                         $out/NAME.rgb, against the effect's frames from 0
#                         to the last it can show since START (a `now`: its
#                         refreshes since then, and 3 more); sets result to
#                         the matcher's line, returns its status
#   check_screen NAME LABEL COMMAND...
#                         polls COMMAND (a match that sets result and leaves
#                         its screenshot in $out/NAME.rgb) for up to 10 s: a
#                         match passes as "LABEL: result" and its screenshot
#                         is removed; otherwise the screenshot is kept as
#                         $out/NAME.png, named in the failure, and the
#                         function returns 1

match_screen() { # NAME START [MATCHER OPTIONS...]
    local name=$1 start=$2 last
    shift 2
    # A screenshot that failed says so: the result and the picture kept
    # beside a failure are always of the same screenshot.
    if ! import -window root -depth 8 "rgb:$out/$name.rgb" 2>"$out/import.log"; then
        result="import failed: $(head -c 200 "$out/import.log")"
        return 1
    fi
    last=$(awk -v e="$(seconds_since "$start")" 'BEGIN { print int(e * 70.086) + 3 }')
    result=$("$matcher" "$out/$name.rgb" "$screen_w" "$screen_h" 0 "$last" "$@")
}

check_screen() { # NAME LABEL COMMAND...
    local name=$1 label=$2
    shift 2
    if poll 10 "$@"; then
        pass "$label: $result"
        rm -f "$out/$name.rgb"
    else
        convert -size "${screen_w}x$screen_h" -depth 8 "rgb:$out/$name.rgb" "$out/$name.png" 2>/dev/null
        fail "$label: $result (screenshot $out/$name.png)"
        return 1
    fi
}

# The libretro core's frames through the tests' own frontend, against the
# model. Source it after checks.sh, with out (the output folder) and
# matcher (tests/libretro/tilewave_libretro_match) set, and a function
# `launch NAME ARGS...` that runs the frontend with ARGS, writing its frames
# to $out/NAME.raw and its errors to $out/NAME.err, and returns its status.
# shellcheck shell=bash disable=SC2154 # out and matcher are the caller's
#
#   run NAME ARGS... -- FRAMES...
#                        the frontend's frames are the model's FRAMES
#   run_core_frames      the frames at the start, past the first second, and
#                        after a state saved and loaded again

run() { # NAME ARGS... -- FRAMES...
    local name=$1 args=() verdict
    shift
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    if ! launch "$name" "${args[@]}"; then
        fail "$name: the frontend failed: $(cat "$out/$name.err")"
        return
    fi
    if verdict=$("$matcher" "$out/$name.raw" xrgb32 "$@"); then
        pass "$name: frames $*, every pixel"
    else
        fail "$name: $(grep -v 'every pixel' <<<"$verdict" | head -n3)"
    fi
}

run_core_frames() {
    run start 3 -- 0-2
    # Into the second second.
    run second 75 -- 0-74
    # Saved after run 10 (frame 9), loaded after run 14: run 15 shows frame 10.
    run state 18 --save-after 10 --load-after 14 -- 0-13 10-13
}

// Which frame of the effect an output frame shows. Output frame k of a
// stream at R frames a second starts k / R seconds into the capture and
// shows the effect frame on screen at that moment: the last refresh that
// started at or before it. A capture of C effect frames lasts C refresh
// periods, and the stream holds as many output frames as fit in that time,
// rounded. Video writes R frames a second; a GIF 50 (2/100 s a frame, the
// shortest delay browsers play as written), its last frame lasting until the
// capture ends.
#pragma once

#include <cstdint>

namespace capture {

// A frame rate of num / den frames a second (both positive).
struct Rate {
    std::int64_t num;
    std::int64_t den;
};

// One video frame a refresh: 70.086 frames a second, the lossless archive's
// rate, every frame of the effect kept.
inline constexpr Rate VIDEO_RATE{70'086, 1'000};
// The rate of video to share: 60 frames a second, the refresh of common
// screens and the highest rate video sites keep, so that every frame shows
// for the same time on playback (at 70.086 a 60 Hz screen drops about one
// frame in seven, unevenly).
inline constexpr Rate SHARING_RATE{60, 1};
inline constexpr Rate GIF_RATE{50, 1};
inline constexpr int MIN_GIF_DELAY = 2; // hundredths of a second

// The effect frame, counted from the first captured, on screen when output
// frame k starts.
std::int64_t frame_on_screen(std::int64_t k, Rate rate);

// How many output frames a capture of `count` effect frames takes (at
// least one).
std::int64_t output_frames(std::int64_t count, Rate rate);

// The delay of GIF frame k of a capture of `count` effect frames: 2/100 s,
// the last until the capture ends (at least 2/100 s).
int gif_delay(std::int64_t k, std::int64_t count);

} // namespace capture

// Which frames an animated GIF shows and for how long. GIF delays count in
// hundredths of a second, and browsers play a delay under 2/100 s as 1/10 s,
// so at 70.086 frames a second some frames are left out: a frame is shown
// when its real start, rounded to the hundredth, is at least 2/100 s after
// the start of the last one shown, and it lasts until the next one shown
// starts. The delays then add up to real time within 1/100 s at every frame.
#pragma once

#include <cstdint>

namespace capture {

inline constexpr int MIN_GIF_DELAY = 2; // hundredths of a second

// Start of captured frame i, in hundredths of a second, rounded.
std::int64_t gif_frame_start(std::int64_t i);

// The captured frame shown after frame `shown`, or `count` when none is.
std::int64_t next_shown_frame(std::int64_t shown, std::int64_t count);

// The delay of a shown frame: until the next shown frame starts, or for the
// last, until the end of the capture (at least the minimum).
int gif_delay(std::int64_t shown, std::int64_t count);

} // namespace capture

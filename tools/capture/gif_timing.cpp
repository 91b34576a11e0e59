/*
 * Works in integers on start times rounded to the hundredth of a second: the choice of the next
 * frame and the delay both come from differences of the same rounded starts, so rounding errors do
 * not add up.
 */
#include "tools/capture/gif_timing.h"

#include <algorithm>

#include "platform/refresh_clock.h"

namespace capture {

namespace {

// One frame lasts one refresh, 14368000000 / 1007 ns: frame i starts at
// i * 14368 / 10070 hundredths of a second.
constexpr std::int64_t CS_NUMERATOR = platform::refresh::PERIOD_NS_NUMERATOR / 1'000'000;
constexpr std::int64_t CS_DENOMINATOR = platform::refresh::PERIOD_NS_DENOMINATOR * 10;
static_assert(CS_NUMERATOR * 1'000'000 == platform::refresh::PERIOD_NS_NUMERATOR);

} // namespace

std::int64_t gif_frame_start(std::int64_t i) {
    return (2 * i * CS_NUMERATOR + CS_DENOMINATOR) / (2 * CS_DENOMINATOR);
}

std::int64_t next_shown_frame(std::int64_t shown, std::int64_t count) {
    std::int64_t next = shown + 1;
    // Starts round to 0, 1, 3, 4, 6, so after frame 0 comes 2, then 4.
    while (next < count && gif_frame_start(next) < gif_frame_start(shown) + MIN_GIF_DELAY) {
        ++next;
    }
    return std::min(next, count);
}

int gif_delay(std::int64_t shown, std::int64_t count) {
    const std::int64_t next = next_shown_frame(shown, count);
    const std::int64_t delay = gif_frame_start(next) - gif_frame_start(shown);
    // A capture of one frame ends at hundredth 1, so its delay of 1 is raised to 2.
    return static_cast<int>(std::max<std::int64_t>(delay, MIN_GIF_DELAY));
}

} // namespace capture

#include "capture/frame_timing.h"

#include <algorithm>

#include "picture/refresh_clock.h"

namespace capture {

namespace {

// Products of a frame count, a rate and the refresh period outgrow 64 bits.
__extension__ using Wide = __int128;

// One refresh lasts PERIOD_NS_NUMERATOR / PERIOD_NS_DENOMINATOR ns.
constexpr Wide PERIOD_NUM = platform::refresh::PERIOD_NS_NUMERATOR;
constexpr Wide PERIOD_DEN = platform::refresh::PERIOD_NS_DENOMINATOR;
constexpr Wide NS_PER_S = 1'000'000'000;
constexpr Wide NS_PER_CS = 10'000'000;

Wide rounded_quotient(Wide a, Wide b) { return (2 * a + b) / (2 * b); }

} // namespace

std::int64_t frame_on_screen(std::int64_t k, Rate rate) {
    // k / R seconds over the period, truncated: the refresh that started last.
    return static_cast<std::int64_t>(Wide{k} * rate.den * NS_PER_S * PERIOD_DEN /
                                     (Wide{rate.num} * PERIOD_NUM));
}

std::int64_t output_frames(std::int64_t count, Rate rate) {
    const Wide frames =
        rounded_quotient(Wide{count} * PERIOD_NUM * rate.num, PERIOD_DEN * NS_PER_S * rate.den);
    return static_cast<std::int64_t>(std::max<Wide>(frames, 1));
}

int gif_delay(std::int64_t k, std::int64_t count) {
    const std::int64_t last = output_frames(count, GIF_RATE) - 1;
    if (k < last) {
        return MIN_GIF_DELAY;
    }
    const Wide end_cs = rounded_quotient(Wide{count} * PERIOD_NUM, PERIOD_DEN * NS_PER_CS);
    return static_cast<int>(std::max<Wide>(end_cs - Wide{MIN_GIF_DELAY} * last, MIN_GIF_DELAY));
}

} // namespace capture

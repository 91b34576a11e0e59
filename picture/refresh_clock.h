// The virtual vertical refresh of mode 13h: a 25.175 MHz dot clock with 800
// dots a line and 449 lines a frame gives 70.086 Hz, a period of
// 14268123.1 ns. Refresh k starts at k * 14368000000 / 1007 ns after the
// epoch, reckoned from the epoch each time so that it never drifts.
#pragma once

#include <cstdint>

namespace platform::refresh {

inline constexpr std::int64_t DOT_CLOCK_HZ = 25'175'000;
inline constexpr std::int64_t DOTS_PER_LINE = 800;
inline constexpr std::int64_t LINES_PER_FRAME = 449;

// The period as an exact fraction of nanoseconds, 359200e9 / 25175000 in
// lowest terms.
inline constexpr std::int64_t PERIOD_NS_NUMERATOR = 14'368'000'000;
inline constexpr std::int64_t PERIOD_NS_DENOMINATOR = 1'007;
static_assert(PERIOD_NS_NUMERATOR * DOT_CLOCK_HZ ==
              DOTS_PER_LINE * LINES_PER_FRAME * 1'000'000'000 * PERIOD_NS_DENOMINATOR);

inline constexpr double REFRESH_HZ =
    static_cast<double>(DOT_CLOCK_HZ) / static_cast<double>(DOTS_PER_LINE * LINES_PER_FRAME);

// Start of refresh `index`, in nanoseconds after the epoch (rounded down).
std::int64_t refresh_start_ns(std::int64_t index);

// The first refresh that starts strictly after `elapsed_ns` (>= 0) past the
// epoch. A caller late by several periods gets the next one to come, not
// the ones it missed.
std::int64_t next_refresh_index(std::int64_t elapsed_ns);

// When that refresh starts, in nanoseconds after the epoch: the deadline a
// refresh wait sleeps to.
std::int64_t next_refresh_start_ns(std::int64_t elapsed_ns);

// Waits until refresh `index` has begun, sleeping again for as long as the
// clock says it has not, since a timer may wake early (Windows' and Wine's
// do). `clock` gives now_ns(), nanoseconds after the epoch, and
// sleep_until_ns(t), which sleeps towards t and may return before or after
// it. A refresh that has begun already is not slept for.
template <typename Clock> void wait_for_refresh(Clock& clock, std::int64_t index) {
    const std::int64_t start = refresh_start_ns(index);
    for (std::int64_t now = clock.now_ns(); now < start; now = clock.now_ns()) {
        clock.sleep_until_ns(start);
    }
}

// The refresh wait, one frame a refresh whatever the timer: it waits for
// the first refresh that starts after now until it has begun; a wait that
// returned early would leave the next wait aiming at the same refresh, and
// two frames would be shown in it. Returns the refresh waited for.
template <typename Clock> std::int64_t wait_for_next_refresh(Clock& clock) {
    const std::int64_t index = next_refresh_index(clock.now_ns());
    wait_for_refresh(clock, index);
    return index;
}

} // namespace platform::refresh

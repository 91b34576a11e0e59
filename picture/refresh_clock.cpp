#include "picture/refresh_clock.h"

namespace platform::refresh {

// Both are split into whole cycles of PERIOD_NS_DENOMINATOR periods, which
// last exactly PERIOD_NS_NUMERATOR ns, so nothing overflows for centuries.

std::int64_t refresh_start_ns(std::int64_t index) {
    const std::int64_t cycles = index / PERIOD_NS_DENOMINATOR;
    const std::int64_t rest = index % PERIOD_NS_DENOMINATOR;
    return cycles * PERIOD_NS_NUMERATOR + rest * PERIOD_NS_NUMERATOR / PERIOD_NS_DENOMINATOR;
}

std::int64_t next_refresh_index(std::int64_t elapsed_ns) {
    const std::int64_t cycles = elapsed_ns / PERIOD_NS_NUMERATOR;
    const std::int64_t rest = elapsed_ns % PERIOD_NS_NUMERATOR;
    std::int64_t index =
        cycles * PERIOD_NS_DENOMINATOR + rest * PERIOD_NS_DENOMINATOR / PERIOD_NS_NUMERATOR;
    while (refresh_start_ns(index) <= elapsed_ns) {
        ++index;
    }
    return index;
}

std::int64_t next_refresh_start_ns(std::int64_t elapsed_ns) {
    return refresh_start_ns(next_refresh_index(elapsed_ns));
}

} // namespace platform::refresh

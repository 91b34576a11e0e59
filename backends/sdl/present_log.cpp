#include "backends/sdl/present_log.h"

#ifdef TILEWAVE_RECORD_PRESENTS

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace sdl_backend {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t presents;
Clock::time_point first;
Clock::time_point last;
Clock::duration worst{};

} // namespace

// The first present also waits for the new window, so the intervals are
// reckoned from the second one on.
void log_present() {
    const Clock::time_point now = Clock::now();
    if (presents == 1) {
        first = now;
    } else if (presents > 1 && now - last > worst) {
        worst = now - last;
    }
    last = now;
    ++presents;
}

void report_presents() {
    using Micro = std::chrono::duration<double, std::micro>;
    const double mean = presents > 2 ? Micro(last - first).count() / (presents - 2) : 0.0;
    std::fprintf(stderr, "presents %lld mean_interval_us %.3f worst_interval_us %.3f\n",
                 static_cast<long long>(presents), mean, Micro(worst).count());
}

} // namespace sdl_backend

#else

namespace sdl_backend {

void log_present() {}
void report_presents() {}

} // namespace sdl_backend

#endif

// The clock of the refresh wait (picture/refresh_clock.h) on the steady
// clock: now_ns() reckoned from `epoch`, the moment refresh 0 starts, and a
// sleep to a deadline reckoned from it too.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace platform::refresh {

struct SteadyTimer {
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::int64_t now_ns() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now() - epoch)
            .count();
    }
    void sleep_until_ns(std::int64_t deadline_ns) const {
        std::this_thread::sleep_until(epoch + std::chrono::nanoseconds(deadline_ns));
    }
};

} // namespace platform::refresh

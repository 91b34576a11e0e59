#include <gtest/gtest.h>

#include "platform/refresh_clock.h"

namespace {

using platform::refresh::next_refresh_index;
using platform::refresh::refresh_start_ns;

TEST(RefreshClock, PeriodComesFromTheDotClock) {
    EXPECT_NEAR(platform::refresh::REFRESH_HZ, 70.086, 0.0005);
    EXPECT_EQ(refresh_start_ns(1), 14'268'123);
    EXPECT_EQ(refresh_start_ns(1007), 14'368'000'000);
    // 25.175 million refreshes of 359200 dots take exactly 359200 s.
    EXPECT_EQ(refresh_start_ns(25'175'000), 359'200'000'000'000);
}

TEST(RefreshClock, NextRefreshIsStrictlyAfter) {
    for (std::int64_t k : {0, 1, 2, 1006, 1007, 123'456'789}) {
        const std::int64_t start = refresh_start_ns(k);
        EXPECT_EQ(next_refresh_index(start), k + 1) << "called right at the start of " << k;
        EXPECT_EQ(platform::refresh::next_refresh_start_ns(start), refresh_start_ns(k + 1));
        if (k > 0) {
            EXPECT_EQ(next_refresh_index(start - 1), k) << "called just before " << k;
        }
        EXPECT_GT(refresh_start_ns(next_refresh_index(start + 5)), start + 5);
    }
}

TEST(RefreshClock, LateCallerSkipsAheadWithoutBursting) {
    const std::int64_t period = refresh_start_ns(1);
    const std::int64_t late = refresh_start_ns(100) + 3 * period + period / 2;
    EXPECT_EQ(next_refresh_index(late), 104);
}

// A loop that works a little after each refresh and waits again lands on
// every refresh in turn, on the closed-form times: no drift.
TEST(RefreshClock, SteadyLoopDoesNotDrift) {
    std::int64_t now = 0;
    std::int64_t index = 0;
    for (int frame = 0; frame < 1'000'000; ++frame) {
        const std::int64_t next = next_refresh_index(now + 20'000); // 20 us of work
        ASSERT_EQ(next, index + 1);
        index = next;
        now = refresh_start_ns(next);
    }
    EXPECT_EQ(now, refresh_start_ns(1'000'000));
    EXPECT_EQ(refresh_start_ns(1'000'000) / 1'000'000, 14'268'123);
}

TEST(RefreshClock, NoOverflowForCenturies) {
    const std::int64_t century_ns = 100LL * 365 * 24 * 3600 * 1'000'000'000;
    const std::int64_t k = next_refresh_index(century_ns);
    EXPECT_GT(refresh_start_ns(k), century_ns);
    EXPECT_LE(refresh_start_ns(k - 1), century_ns);
}

} // namespace

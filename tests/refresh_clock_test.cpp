#include <gtest/gtest.h>

#include "picture/refresh_clock.h"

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

// A clock on simulated time whose sleep wakes early, as Windows' and Wine's
// timers may: each sleep ends `early_ns` before its deadline, or, once the
// deadline is closer than that, halfway there (at least 1 ns on).
struct EarlyWakingClock {
    std::int64_t now = 0;
    std::int64_t early_ns = 0;
    std::int64_t late_ns = 0; // a sleep that reaches its deadline overshoots by this
    int sleeps = 0;
    std::int64_t now_ns() const { return now; }
    void sleep_until_ns(std::int64_t deadline) {
        ++sleeps;
        if (deadline - now > early_ns) {
            now = deadline - early_ns;
        } else if (deadline - now > 1) {
            now += (deadline - now) / 2;
        } else {
            now = deadline + late_ns;
        }
    }
};

// Each refresh is waited for once, and a wait ends only once its refresh has
// begun, however early the timer wakes: ten simulated seconds give one frame
// a refresh, 70.086 a second.
TEST(RefreshWait, EarlyWakingTimerStillGivesOneFrameARefresh) {
    for (std::int64_t early : {0LL, 1LL, 1'000'000LL, 13'000'000LL, 20'000'000LL}) {
        EarlyWakingClock clock{0, early, 3'000};
        std::int64_t last = 0;
        int frames = 0;
        while (clock.now < 10'000'000'000) {
            const std::int64_t index = platform::refresh::wait_for_next_refresh(clock);
            ASSERT_EQ(index, last + 1) << "early by " << early << " ns";
            ASSERT_GE(clock.now, refresh_start_ns(index)) << "early by " << early << " ns";
            last = index;
            clock.now += 50'000; // the frame's work
            ++frames;
        }
        EXPECT_NEAR(frames, 10 * platform::refresh::REFRESH_HZ, 1.0) << "early by " << early;
    }
}

// A caller already past the start of a refresh does not sleep; one late by
// several refreshes waits for the next to come, not the ones it missed.
TEST(RefreshWait, LateCallerWaitsForTheNextRefreshToCome) {
    EarlyWakingClock clock;
    clock.now = refresh_start_ns(7) + 10;
    EXPECT_EQ(platform::refresh::wait_for_next_refresh(clock), 8);
    EXPECT_EQ(clock.now, refresh_start_ns(8));
    EXPECT_EQ(clock.sleeps, 1);
    clock.now = refresh_start_ns(40) + 2;
    EXPECT_EQ(platform::refresh::wait_for_next_refresh(clock), 41);
}

// Waiting for a given refresh (as the browser does again after a hold that
// moved the epoch) ends only once that refresh has begun, however early the
// timer wakes, and does not sleep for one that has begun already, its first
// nanosecond included.
TEST(RefreshWait, GivenRefreshIsWaitedForUntilItBegins) {
    for (std::int64_t early : {0LL, 1LL, 13'000'000LL, 20'000'000LL}) {
        EarlyWakingClock clock{refresh_start_ns(4) + 1, early, 0};
        platform::refresh::wait_for_refresh(clock, 6);
        EXPECT_GE(clock.now, refresh_start_ns(6)) << "early by " << early << " ns";
        EXPECT_LT(clock.now, refresh_start_ns(6) + 1'000) << "early by " << early << " ns";
    }
    EarlyWakingClock clock;
    clock.now = refresh_start_ns(6);
    platform::refresh::wait_for_refresh(clock, 6);
    clock.now = refresh_start_ns(6) - 1;
    platform::refresh::wait_for_refresh(clock, 5);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.now, refresh_start_ns(6) - 1);
}

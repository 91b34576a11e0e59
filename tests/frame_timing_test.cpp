#include <gtest/gtest.h>

#include <cmath>

#include "capture/frame_timing.h"
#include "picture/refresh_clock.h"

namespace {

using capture::Rate;

constexpr double PERIOD_S = 1.0 / platform::refresh::REFRESH_HZ;

double seconds(Rate rate) { return static_cast<double>(rate.den) / static_cast<double>(rate.num); }

// Each output frame shows the refresh on screen when it starts, and the
// stream lasts the capture's real time within half an output frame.
TEST(FrameTiming, EachOutputFrameShowsTheRefreshOnScreenThen) {
    const struct {
        Rate rate;
        std::int64_t count;
    } cases[] = {{{60, 1}, 701}, // 10 s of effect time
                 {{50, 1}, 3 * 7009}, {{30000, 1001}, 2000},
                 {{30, 1}, 1},        {capture::VIDEO_RATE, 7009},
                 {{120, 1}, 500}}; // faster than the refresh: frames repeat
    for (const auto& c : cases) {
        const std::int64_t n = capture::output_frames(c.count, c.rate);
        const double real = static_cast<double>(c.count) * PERIOD_S;
        // A capture shorter than half an output frame still gets one.
        const double slack = n == 1 ? seconds(c.rate) : 0.5 * seconds(c.rate);
        EXPECT_LE(std::abs(static_cast<double>(n) * seconds(c.rate) - real), slack + 1e-9)
            << c.rate.num << "/" << c.rate.den << " fps, " << c.count << " frames: " << n;
        std::int64_t previous = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t f = capture::frame_on_screen(k, c.rate);
            const double t = static_cast<double>(k) * seconds(c.rate);
            ASSERT_GE(f, previous) << "k=" << k;
            ASSERT_LT(f, c.count) << "k=" << k;
            ASSERT_LE(static_cast<double>(f) * PERIOD_S, t + 1e-9) << "k=" << k;
            ASSERT_GT(static_cast<double>(f + 1) * PERIOD_S, t - 1e-9) << "k=" << k;
            previous = f;
        }
    }
}

// 70.086 frames a second is a hair slower than the 70.0863 Hz refresh: each
// frame appears once, and an hour leaves out a single one.
TEST(FrameTiming, VideoRateWritesEveryFrame) {
    const std::int64_t hour = 70 * 3600;
    EXPECT_EQ(capture::output_frames(hour, capture::VIDEO_RATE), hour - 1);
    for (std::int64_t k = 0; k < 10000; ++k) {
        ASSERT_EQ(capture::frame_on_screen(k, capture::VIDEO_RATE), k);
    }
}

TEST(FrameTiming, LongestCaptureAtAHighRateStaysInRange) {
    const std::int64_t count = 2'147'483'647;
    const Rate rate{1000, 1};
    const std::int64_t n = capture::output_frames(count, rate);
    EXPECT_NEAR(static_cast<double>(n), static_cast<double>(count) * PERIOD_S * 1000.0, 1.0);
    EXPECT_EQ(capture::frame_on_screen(n - 1, rate), count - 1);
}

// GIF delays of 2/100 s add up to the capture's real time within 1/100 s.
TEST(FrameTiming, GifDelaysAddUpToRealTime) {
    for (std::int64_t count : {1, 2, 3, 5, 70, 140, 7009}) {
        const std::int64_t n = capture::output_frames(count, capture::GIF_RATE);
        long total = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            const int delay = capture::gif_delay(k, count);
            ASSERT_GE(delay, capture::MIN_GIF_DELAY) << count << " frames, image " << k;
            ASSERT_LE(delay, 3) << count << " frames, image " << k;
            total += delay;
        }
        EXPECT_NEAR(static_cast<double>(total), static_cast<double>(count) * PERIOD_S * 100.0, 1.0)
            << count << " frames";
    }
    EXPECT_EQ(capture::output_frames(2, capture::GIF_RATE), 1) << "frames 0 and 1 shown as one";
    EXPECT_EQ(capture::gif_delay(0, 2), 3);
}

} // namespace

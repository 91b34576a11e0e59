#include <gtest/gtest.h>

#include <vector>

#include "tools/capture/gif_timing.h"

namespace {

constexpr double FRAME_CS = 100.0 / 70.0863; // one refresh in hundredths of a second

// Every shown frame lasts at least 2/100 s, and from any shown frame, the
// delays over the next second of real time add up to that second within 1 %.
TEST(GifTiming, DelaysFollowRealTimeWithinOnePercentOverEverySecond) {
    const std::int64_t count = 3 * 7009; // five minutes
    std::vector<std::int64_t> shown;
    std::vector<int> delay;
    for (std::int64_t i = 0; i < count; i = capture::next_shown_frame(i, count)) {
        shown.push_back(i);
        delay.push_back(capture::gif_delay(i, count));
        ASSERT_GE(delay.back(), capture::MIN_GIF_DELAY) << "frame " << i;
        ASSERT_LE(delay.back(), 3) << "frame " << i;
    }
    for (std::size_t a = 0; a < shown.size(); ++a) {
        long played = 0;
        for (std::size_t b = a; b < shown.size(); ++b) {
            const double real = static_cast<double>(shown[b] - shown[a]) * FRAME_CS;
            if (real >= 100.0) {
                ASSERT_NEAR(static_cast<double>(played), real, real * 0.01)
                    << "from frame " << shown[a] << " to " << shown[b];
                break;
            }
            played += delay[b];
        }
    }
    long total = 0;
    for (int d : delay) {
        total += d;
    }
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(count) * FRAME_CS, 1.0);
}

TEST(GifTiming, ShortCaptures) {
    EXPECT_EQ(capture::next_shown_frame(0, 1), 1);
    EXPECT_EQ(capture::gif_delay(0, 1), 2) << "one frame still lasts the shortest delay";
    EXPECT_EQ(capture::gif_delay(0, 2), 3) << "frames 0 and 1 shown as one";
}

} // namespace

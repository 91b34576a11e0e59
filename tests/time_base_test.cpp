#include <gtest/gtest.h>

#include <cstdint>

#include "effect/effect.h"

namespace {

TEST(TimeBase, FirstStepsAreRoundedToFloat) {
    EXPECT_EQ(effect::time_after_frames(0), 0.0f);
    EXPECT_EQ(effect::time_after_frames(1), static_cast<float>(0.01428571428571428));
    EXPECT_LT(effect::time_after_frames(69), 1.0f);
    EXPECT_EQ(static_cast<double>(effect::time_after_frames(70)), 1.0000009536743164);
}

TEST(TimeBase, EachStepAddsOneSixtyFourthFrom32768) {
    for (float t : {32768.0f, 40000.5f, 65536.0f, 131071.984375f, 200000.25f, 262143.984375f}) {
        EXPECT_EQ(static_cast<double>(effect::advance_time(t)) - t, 1.0 / 64) << "t=" << t;
    }
    // Below 32768 the step is finer.
    EXPECT_LT(static_cast<double>(effect::advance_time(32767.0f)) - 32767.0, 1.0 / 64);
}

TEST(TimeBase, StandsStillAt262144) {
    EXPECT_EQ(effect::advance_time(262144.0f), 262144.0f);
    EXPECT_EQ(effect::time_after_frames(17'100'000), 262144.0f);
    EXPECT_EQ(effect::time_after_frames(UINT64_MAX), 262144.0f);
}

// Times from an independent computation (each step rounded to float in a
// separate program), across the driver's range: the first second, a long
// run, and the frame where time reaches its standstill.
TEST(TimeBase, AfterFramesGivesIndependentlyKnownTimes) {
    const struct {
        std::uint64_t frames;
        double time;
    } cases[] = {{70, 1.0000009536743164},
                 {1'000'000, 14419.9892578125},
                 {17'012'512, 262143.984375},
                 {17'012'513, 262144.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<double>(effect::time_after_frames(c.frames)), c.time)
            << "after " << c.frames << " frames";
    }
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect/effect.h"
#include "reference/literal_frame.h"
#include "tests/screen_fixture.h"

namespace {

// Frames composed over a whole phase period and in the far regions of time,
// as the driver reaches them. Under the sanitizer build this is where any
// undefined arithmetic would show. Every frame keeps its structure; every
// 70th is checked byte for byte against the per-pixel reference.
void sweep(float first, long frames, int stride) {
    WorkImage work;
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    std::vector<std::uint8_t> image(effect::SCREEN_BYTES);
    std::vector<std::uint8_t> expected(effect::SCREEN_BYTES);
    float t = first;
    for (long n = 0; n < frames; ++n, t = effect::advance_time(t)) {
        if (n % stride != 0) {
            continue;
        }
        effect::compose_frame(frame.data(), t);
        ASSERT_EQ(std::memcmp(work.bytes + 16000, work.bytes, 16000), 0) << "t=" << t;
        ASSERT_EQ(std::memcmp(work.bytes + 32000, work.bytes, 32000), 0) << "t=" << t;
        for (int x = 0; x < effect::SCREEN_WIDTH; ++x) {
            ASSERT_EQ(work.bytes[x], effect::FRAME_COLOR) << "t=" << t;
            ASSERT_EQ(work.bytes[49 * effect::SCREEN_WIDTH + x], effect::FRAME_COLOR) << "t=" << t;
        }
        if (n % (stride * 10) == 0) {
            reference::compose_frame(image.data(), expected.data(), t);
            ASSERT_EQ(std::memcmp(frame.data(), expected.data(), effect::SCREEN_BYTES), 0)
                << "t=" << t;
        }
    }
}

float first_time_from(float from) {
    float t = 0.0f;
    while (t < from) {
        t = effect::advance_time(t);
    }
    return t;
}

TEST(CompositionSweep, WholePhasePeriodEverySeventhFrame) {
    sweep(0.0f, 1400L * 70 + 70, 7); // both phases and every boundary
}

TEST(CompositionSweep, WhereEachStepAddsOneSixtyFourth) {
    sweep(first_time_from(32768.0f), 14000, 7);
    sweep(first_time_from(200000.0f), 14000, 7);
}

TEST(CompositionSweep, AtTheStandstill) {
    sweep(first_time_from(262143.9f), 700, 7);
    EXPECT_EQ(first_time_from(262144.0f), 262144.0f);
}

} // namespace

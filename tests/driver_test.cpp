#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/headless/headless.h"
#include "effect/effect.h"
#include "reference/literal_frame.h"

namespace {

class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
    // The driver never releases work_buffer; the tests do, run after run.
    void TearDown() override {
        std::free(effect::work_buffer);
        effect::work_buffer = nullptr;
    }
};

// Graphics mode at the start, text mode at the end, and no other switch.
void expect_graphics_then_text() {
    ASSERT_EQ(headless::mode_switches(), 2);
    EXPECT_EQ(headless::mode_history()[0], display::MODE_GRAPHICS_320X200);
    EXPECT_EQ(headless::mode_history()[1], display::MODE_TEXT_80X25);
}

TEST_F(DriverTest, KeyWaitingAtStartEndsBeforeTheFirstFrame) {
    headless::push_key('a');
    headless::push_key('b');
    EXPECT_EQ(effect::run_effect(), EXIT_SUCCESS);
    EXPECT_EQ(headless::presented_frames(), 0);
    EXPECT_EQ(headless::refresh_waits(), 0);
    EXPECT_NE(effect::work_buffer, nullptr) << "work image allocated before the loop";
    EXPECT_EQ(headless::keys_waiting(), 1) << "exactly one keystroke consumed";
    expect_graphics_then_text();
}

TEST_F(DriverTest, OneRefreshAndOneFramePerPass) {
    const int frames = 75;
    headless::press_key_after_frames(frames, 'q');
    EXPECT_EQ(effect::run_effect(), EXIT_SUCCESS);
    EXPECT_EQ(headless::presented_frames(), frames);
    EXPECT_EQ(headless::refresh_waits(), frames);
    EXPECT_EQ(headless::keys_waiting(), 0);
    expect_graphics_then_text();

    // The last frame shown was composed at the time of 74 steps.
    std::vector<std::uint8_t> image(effect::SCREEN_BYTES);
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    reference::compose_frame(image.data(), frame.data(), effect::time_after_frames(frames - 1));
    EXPECT_EQ(std::memcmp(headless::screen(), frame.data(), effect::SCREEN_BYTES), 0);
}

} // namespace

/*
 * Checks the display layer against the headless backend, which records the mode, the refresh waits
 * and the screen contents for the tests to read. Entering graphics mode is expected to load a grey
 * ramp into the DAC and clear the screen, and present_frame then copies pixels to it. The
 * backend's state outlives a single test, so the fixture resets it before each one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "backends/headless/headless.h"
#include "display/display.h"
#include "picture/dac.h"

namespace {

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
};

TEST_F(DisplayTest, GreyRamp) {
    display::enter_graphics_mode();
    EXPECT_EQ(headless::video_mode(), display::MODE_GRAPHICS_320X200);
    // The levels follow n * 63 / 255 rounded down: 4 gives 0.99 and so 0, 5 gives 1.24 and so 1,
    // and only 255 reaches 63.
    const struct {
        int index;
        int level;
    } cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {9, 2}, {128, 31}, {254, 62}, {255, 63}};
    for (const auto& c : cases) {
        const platform::dac::Color e = platform::dac::entry(static_cast<std::uint8_t>(c.index));
        EXPECT_EQ(e.red, c.level) << c.index;
        EXPECT_EQ(e.green, c.level) << c.index;
        EXPECT_EQ(e.blue, c.level) << c.index;
    }
    int entries_of_level[64] = {};
    int previous = 0;
    for (int n = 0; n < 256; ++n) {
        const int level = platform::dac::entry(static_cast<std::uint8_t>(n)).red;
        EXPECT_GE(level, previous) << "entry " << n << " darker than the one before";
        previous = level;
        ++entries_of_level[level];
    }
    for (int level = 0; level < 64; ++level) {
        // The 256 entries do not divide evenly among 64 levels: levels 0, 21 and 42 get five each,
        // 63 gets one and the other 60 get four, so 15 + 1 + 240 = 256.
        const int expected = level == 63 ? 1 : (level % 21 == 0 ? 5 : 4);
        EXPECT_EQ(entries_of_level[level], expected) << "level " << level;
    }
    EXPECT_EQ(platform::dac::displayed_entry(255).red, 255);
    // Six bits widen to eight by repeating the top two bits at the bottom: 31 becomes 124 + 1 =
    // 125, and 63 becomes 252 + 3 = 255.
    EXPECT_EQ(platform::dac::displayed_entry(128).red, (31 << 2) | (31 >> 4));
}

TEST_F(DisplayTest, DacStoresAfterEveryThirdWriteAndKeepsSixBits) {
    platform::dac::write_index(10);
    platform::dac::write_data(70); // 70 & 63 = 6
    platform::dac::write_data(1);
    EXPECT_EQ(platform::dac::entry(10).red, 0) << "stored before the third write";
    platform::dac::write_data(255);
    platform::dac::write_data(9); // entry 11 starts
    const platform::dac::Color e = platform::dac::entry(10);
    EXPECT_EQ(e.red, 6);
    EXPECT_EQ(e.green, 1);
    EXPECT_EQ(e.blue, 63);
    // The index moved on to 11 by itself, but one write of three must not show there yet.
    EXPECT_EQ(platform::dac::entry(11).red, 0);
}

TEST_F(DisplayTest, PresentCopiesExactlyTheGivenSizeAndClampsLargerOnes) {
    display::enter_graphics_mode();
    std::vector<std::uint8_t> image(display::SCREEN_BYTES);
    for (int i = 0; i < display::SCREEN_BYTES; ++i) {
        // Values run from 1 to 251 and are never 0, so a cleared screen byte cannot pass for a
        // copied one.
        image[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    const struct {
        int size;
        int copied;
    } cases[] = {{0, 0},  {7, 7},         {4, 4},         {63999, 63999},
                 {-5, 0}, {64000, 64000}, {64001, 64000}, {INT_MAX, 64000}};
    for (const auto& c : cases) {
        // Without a fresh screen, the size 4 case would still find the 7 bytes of the case before
        // it.
        display::enter_graphics_mode(); // clears the screen
        display::present_frame(image.data(), c.size);
        const std::uint8_t* screen = headless::screen();
        int copied = 0;
        while (copied < display::SCREEN_BYTES && screen[copied] == image[copied]) {
            ++copied;
        }
        EXPECT_EQ(copied, c.copied) << "size " << c.size;
    }
}

TEST_F(DisplayTest, ModesAndRefresh) {
    display::enter_graphics_mode();
    display::wait_vertical_retrace();
    display::wait_vertical_retrace();
    EXPECT_EQ(headless::refresh_waits(), 2);
    display::leave_graphics_mode();
    EXPECT_EQ(headless::video_mode(), display::MODE_TEXT_80X25);
}

} // namespace

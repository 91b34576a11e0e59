/*
 * Checks the pixel, span and palette primitives of display at their edges. The drawing tests fill
 * a buffer with one known byte, make a call, and then look at the whole buffer, so a stray write
 * shows up as well as a missing one. The palette tests reset the headless backend first, then read
 * the result back from the DAC entries and, in one of them, from the displayed pixels.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "backends/headless/headless.h"
#include "display/display.h"
#include "effect/effect.h"
#include "reference/literal_frame.h"
#include "tests/screen_fixture.h"

namespace {

// Must differ from INK: a byte overwritten with the background value would go unnoticed.
constexpr std::uint8_t BACKGROUND = 0x11;
constexpr std::uint8_t INK = 0xAB;

// Offset of the one changed byte, or -1 when none changed. A second changed byte fails the test
// but the scan goes on, so the last offset is returned.
int written_offset(const std::vector<std::uint8_t>& image) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(image.size()); ++i) {
        if (image[i] != BACKGROUND) {
            EXPECT_EQ(found, -1) << "more than one byte written";
            found = i;
        }
    }
    return found;
}

// A stored pixel lands at y * 320 + x: (160, 100) gives 32160. Both coordinates need their own
// check, since (320, 0) and (-1, 5) would give 320 and 1599, offsets inside the buffer but on the
// wrong row.
TEST(PutPixel, StoresOnlyOnTheScreen) {
    const struct {
        int x, y, offset; // -1: nothing stored
    } cases[] = {{0, 0, 0},
                 {319, 0, 319},
                 {0, 199, 63680},
                 {319, 199, 63999},
                 {160, 100, 32160},
                 {320, 0, -1},
                 {-1, 5, -1},
                 {0, 200, -1},
                 {5, -1, -1},
                 {INT_MIN, 0, -1},
                 {0, INT_MAX, -1},
                 {INT_MAX, INT_MAX, -1},
                 {INT_MIN, INT_MIN, -1},
                 {1000, 10, -1}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> image(display::SCREEN_BYTES, BACKGROUND);
        display::put_pixel(INK, c.x, c.y, image.data());
        EXPECT_EQ(written_offset(image), c.offset) << "(" << c.x << ", " << c.y << ")";
    }
}

// count + 1 bytes, both ends included; guard bytes on both sides must stay.
TEST(FillSpan, FillsCountPlusOneBytes) {
    constexpr int GUARD = 16;
    // 319 fills the 320 bytes between the guards exactly; 0 still writes one byte, and negative
    // counts write none.
    for (int count : {-1, 0, 1, 319, INT_MIN}) {
        std::vector<std::uint8_t> memory(GUARD + 320 + GUARD, BACKGROUND);
        display::fill_span(memory.data() + GUARD, count, INK);
        const int filled = count < 0 ? 0 : count + 1;
        for (int i = 0; i < static_cast<int>(memory.size()); ++i) {
            const bool inside = i >= GUARD && i < GUARD + filled;
            ASSERT_EQ(memory[i], inside ? INK : BACKGROUND) << "count " << count << " byte " << i;
        }
    }
}

TEST(SetPaletteEntry, TurnsTheTileFramesRedAndLeavesTheRampAlone) {
    headless::reset();
    WorkImage work;
    std::vector<std::uint8_t> frame(display::SCREEN_BYTES);
    display::enter_graphics_mode();
    effect::compose_frame(frame.data(), 1.0f);
    display::present_frame(frame.data(), display::SCREEN_BYTES);

    // Set after the frame was presented, with no second present: the new colour must show on the
    // picture already there.
    display::set_palette_entry(255, 63, 0, 0);
    // The division truncates: entry 128 holds 63 * 128 / 255 = 31.
    for (int n = 0; n < 255; ++n) {
        const platform::dac::Color e = platform::dac::entry(static_cast<std::uint8_t>(n));
        ASSERT_EQ(e.red, 63 * n / 255) << n;
        ASSERT_EQ(e.green, e.red) << n;
        ASSERT_EQ(e.blue, e.red) << n;
    }
    int red = 0;
    for (int y = 0; y < display::SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < display::SCREEN_WIDTH; ++x) {
            const platform::dac::Color c = headless::displayed_pixel(x, y);
            const int grey = reference::displayed_grey(frame[y * display::SCREEN_WIDTH + x]);
            if (frame[y * display::SCREEN_WIDTH + x] == 255) {
                ASSERT_TRUE(c.red == 255 && c.green == 0 && c.blue == 0) << x << "," << y;
                ++red;
            } else {
                ASSERT_TRUE(c.red == grey && c.green == grey && c.blue == grey) << x << "," << y;
            }
        }
    }
    // Every tile frame: 16 tiles of 80 x 50 less a 76 x 46 interior.
    EXPECT_GE(red, 16 * (80 * 50 - 76 * 46));
}

TEST(SetPaletteEntry, ComponentsKeepTheirLowSixBits) {
    headless::reset();
    // 69 keeps 5, 255 keeps 63, and 128 has no low bits set, so it gives 0.
    display::set_palette_entry(7, 64 + 5, 255, 128);
    const platform::dac::Color e = platform::dac::entry(7);
    EXPECT_EQ(e.red, 5);
    EXPECT_EQ(e.green, 63);
    EXPECT_EQ(e.blue, 0);
}

} // namespace

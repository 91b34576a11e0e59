#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/palette_lookup.h"

namespace {

// The SDL backend's conversion path shows the DAC's palette, changed entries
// included.
TEST(PaletteLookup, ConvertsIndicesThroughTheCurrentPalette) {
    headless::reset();
    display::enter_graphics_mode();
    display::set_palette_entry(255, 63, 0, 0);
    std::uint32_t table[256];
    platform::picture::build_lookup(table);
    EXPECT_EQ(table[0], 0xFF000000u);
    EXPECT_EQ(table[128], 0xFF7D7D7Du); // level 31 shows as 125
    EXPECT_EQ(table[254], 0xFFFBFBFBu); // level 62 shows as 251
    EXPECT_EQ(table[255], 0xFFFF0000u);

    std::vector<std::uint8_t> indices(display::SCREEN_BYTES);
    for (int i = 0; i < display::SCREEN_BYTES; ++i) {
        indices[i] = static_cast<std::uint8_t>(i * 7);
    }
    const int pitch = display::SCREEN_WIDTH * 4 + 64; // rows with padding
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * display::SCREEN_HEIGHT);
    platform::picture::convert_image(indices.data(), table, pixels.data(), pitch);
    for (int y : {0, 1, 199}) {
        for (int x : {0, 5, 319}) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, pixels.data() + y * pitch + x * 4, 4);
            EXPECT_EQ(pixel, table[indices[y * 320 + x]]) << x << "," << y;
        }
    }
}

} // namespace

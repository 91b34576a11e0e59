#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/sdl/pixel_layout.h"
#include "display/display.h"
#include "picture/palette_lookup.h"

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

namespace {

// The colour table follows the palette and the layout it is asked for, and
// is the same value SDL itself gives each colour in each 32-bit format a
// window surface can have.
TEST(PaletteLookup, CacheFollowsThePaletteAndTheLayout) {
    headless::reset();
    display::enter_graphics_mode();
    platform::picture::PaletteCache cache;
    display::set_palette_entry(7, 63, 31, 1); // shows as 255, 125, 4
    const std::uint32_t* argb = cache.table(platform::picture::ARGB8888);
    EXPECT_EQ(argb[7], 0xFFFF7D04u);
    display::set_palette_entry(7, 1, 31, 63);
    EXPECT_EQ(cache.table(platform::picture::ARGB8888)[7], 0xFF047DFFu);
    EXPECT_EQ(cache.table(platform::picture::RGBA_BYTES_LE)[7], 0xFFFF7D04u);

    for (Uint32 format :
         {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGRA8888,
          SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_BGR888}) {
        SDL_PixelFormat* sdl = SDL_AllocFormat(format);
        ASSERT_NE(sdl, nullptr) << SDL_GetPixelFormatName(format);
        const std::uint32_t* table = cache.table(sdl_backend::pixel_layout_of(*sdl));
        for (int i : {0, 7, 128, 200, 255}) {
            const platform::dac::Color c =
                platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
            EXPECT_EQ(table[i], SDL_MapRGB(sdl, c.red, c.green, c.blue))
                << SDL_GetPixelFormatName(format) << ", entry " << i;
        }
        SDL_FreeFormat(sdl);
    }
    // 10 bits a channel: each 8-bit level in the top 8 bits of its field.
    SDL_PixelFormat* wide = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB2101010);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(cache.table(sdl_backend::pixel_layout_of(*wide))[7],
              0xC0000000u | (0x04u << 22) | (0x7Du << 12) | (0xFFu << 2));
    SDL_FreeFormat(wide);
}

} // namespace

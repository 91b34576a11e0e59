// The mode 13h display layer: 320 x 200 pixels, one byte each, shown through
// a 256-entry palette of 6-bit red, green and blue levels.
#pragma once

#include <cstdint>

#include "machine/video.h"

namespace display {

// A screen image: SCREEN_HEIGHT rows of SCREEN_WIDTH palette indices,
// row-major with no gaps; byte y * 320 + x is the pixel at column x, row y.
// The geometry is the video mode's own.
using platform::SCREEN_BYTES;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

inline constexpr int PALETTE_ENTRIES = 256;
inline constexpr int DAC_LEVEL_MAX = 63;

using platform::MODE_GRAPHICS_320X200;
using platform::MODE_TEXT_80X25;

// Mode 13h with the grey ramp: entry n shows red = green = blue = 63 * n / 255.
void enter_graphics_mode();

// Back to 80 x 25 colour text; the palette is not restored separately.
void leave_graphics_mode();

// Returns when the next vertical retrace begins; one that is already in
// progress is waited out.
void wait_vertical_retrace();

// Makes the first `size` bytes of `image` the displayed picture. Never reads
// or writes past SCREEN_BYTES: a larger size is clamped, a negative one is 0.
void present_frame(const std::uint8_t* image, int size);

// One palette entry; each component keeps its low six bits, as the DAC does.
void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Stores `color` at (x, y) of `image` when the point is on the screen;
// anywhere else stores nothing.
void put_pixel(std::uint8_t color, int x, int y, std::uint8_t* image);

// Stores `value` into dest[0] through dest[count], both ends included
// (count + 1 bytes); a negative count stores nothing.
void fill_span(std::uint8_t* dest, int count, std::uint8_t value);

} // namespace display

/*
 * Writes single palette entries, clipped pixels and inclusive byte runs, keeping no state.
 */
#include "display/display.h"

#include <cstddef>
#include <cstring>

#include "machine/video.h"

namespace display {

void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
    platform::dac_write_index(index);
    platform::dac_write_data(red);
    platform::dac_write_data(green);
    platform::dac_write_data(blue);
}

void put_pixel(std::uint8_t color, int x, int y, std::uint8_t* image) {
    // Both axes are checked: x = 320 would otherwise land on the next row's first pixel.
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) {
        image[y * SCREEN_WIDTH + x] = color;
    }
}

void fill_span(std::uint8_t* dest, int count, std::uint8_t value) {
    if (count >= 0) {
        // Widened before the + 1, so INT_MAX cannot overflow int.
        std::memset(dest, value, static_cast<std::size_t>(count) + 1);
    }
}

} // namespace display

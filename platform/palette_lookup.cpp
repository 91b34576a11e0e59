/*
 * Packs the palette into a table of opaque 32-bit pixels, then turns an image of indices into
 * pixels by one look-up each, so the table must be built first and rebuilt when the palette
 * changes.
 */
#include "platform/palette_lookup.h"

#include "platform/video.h"
#include "platform/dac.h"

namespace platform::picture {

void build_lookup(std::uint32_t* table) {
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        const platform::dac::Color c = platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
        // Alpha is always full: red 255, green 128, blue 0 gives 0xFFFF8000.
        table[i] = 0xFF000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) |
                   std::uint32_t{c.blue};
    }
}

void convert_image(const std::uint8_t* indices, const std::uint32_t* table, void* pixels,
                   int pitch) {
    auto* row_bytes = static_cast<std::uint8_t*>(pixels);
    for (int y = 0; y < platform::SCREEN_HEIGHT; ++y) {
        // The pitch counts bytes, so it is applied before the cast; beyond 1280 (320 pixels of 4
        // bytes), the rest of each row stays untouched.
        auto* row = reinterpret_cast<std::uint32_t*>(row_bytes + y * pitch);
        const std::uint8_t* source = indices + y * platform::SCREEN_WIDTH;
        for (int x = 0; x < platform::SCREEN_WIDTH; ++x) {
            row[x] = table[source[x]];
        }
    }
}

} // namespace platform::picture

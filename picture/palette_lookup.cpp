/*
 * Turns the DAC's palette into ready-made 32-bit pixels, so that converting an image costs one
 * table read per pixel. PaletteCache decides when build_lookup must run again, and convert_image
 * takes the resulting table.
 */
#include "picture/palette_lookup.h"

#include "machine/video.h"
#include "picture/dac.h"

namespace platform::picture {

void build_lookup(std::uint32_t* table, const PixelLayout& layout) {
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        const platform::dac::Color c = platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
        table[i] = (std::uint32_t{c.red} >> layout.red_loss << layout.red_shift) |
                   (std::uint32_t{c.green} >> layout.green_loss << layout.green_shift) |
                   (std::uint32_t{c.blue} >> layout.blue_loss << layout.blue_shift) | layout.opaque;
    }
}

const std::uint32_t* PaletteCache::table(const PixelLayout& layout) {
    // The flag forces the first build: without it, a generation still at 0 and an all-zero layout
    // would match the empty table.
    if (!valid_ || generation_ != platform::dac::generation() || !(layout_ == layout)) {
        build_lookup(table_, layout);
        layout_ = layout;
        generation_ = platform::dac::generation();
        valid_ = true;
    }
    return table_;
}

void convert_image(const std::uint8_t* indices, const std::uint32_t* table, void* pixels,
                   int pitch) {
    auto* row_bytes = static_cast<std::uint8_t*>(pixels);
    for (int y = 0; y < platform::SCREEN_HEIGHT; ++y) {
        // The pitch counts bytes, so the row is found on the byte pointer before the cast; source
        // rows are packed with no gap.
        auto* row = reinterpret_cast<std::uint32_t*>(row_bytes + y * pitch);
        const std::uint8_t* source = indices + y * platform::SCREEN_WIDTH;
        for (int x = 0; x < platform::SCREEN_WIDTH; ++x) {
            row[x] = table[source[x]];
        }
    }
}

} // namespace platform::picture

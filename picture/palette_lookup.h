// Palette indices to 32-bit pixels, the conversion done for every presented
// frame.
#pragma once

#include <cstdint>

#include "picture/dac.h"

namespace platform::picture {

// Where a 32-bit pixel keeps its channels: each 8-bit level shifted right by
// its loss (0 for 8-bit channels) and left by its shift, with `opaque` (the
// alpha bits, or 0 where there are none) added.
struct PixelLayout {
    int red_shift;
    int green_shift;
    int blue_shift;
    int red_loss;
    int green_loss;
    int blue_loss;
    std::uint32_t opaque;

    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// 0xAARRGGBB, as a 32-bit value.
inline constexpr PixelLayout ARGB8888{16, 8, 0, 0, 0, 0, 0xFF000000u};
// Red, green, blue, alpha in that order in memory on a little-endian machine.
inline constexpr PixelLayout RGBA_BYTES_LE{0, 8, 16, 0, 0, 0, 0xFF000000u};

// A table of the DAC's displayed colours in `layout` (ARGB8888 by default).
void build_lookup(std::uint32_t* table, const PixelLayout& layout = ARGB8888);

// The table of the DAC's displayed colours in one layout, rebuilt only when
// the palette or the layout has changed since the last frame.
class PaletteCache {
  public:
    const std::uint32_t* table(const PixelLayout& layout);
    // The next table() is built anew (a new screen, whatever the palette).
    void invalidate() { valid_ = false; }

  private:
    std::uint32_t table_[platform::dac::ENTRIES]{};
    PixelLayout layout_{};
    std::uint32_t generation_ = 0;
    bool valid_ = false;
};

// One 320 x 200 image of indices into rows of `pitch` bytes.
void convert_image(const std::uint8_t* indices, const std::uint32_t* table, void* pixels,
                   int pitch);

} // namespace platform::picture

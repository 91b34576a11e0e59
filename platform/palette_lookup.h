// Palette indices to 32-bit pixels, the conversion done for every presented
// frame.
#pragma once

#include <cstdint>

namespace platform::picture {

// A table of the DAC's displayed colours as 0xAARRGGBB (ARGB8888).
void build_lookup(std::uint32_t* table);

// One 320 x 200 image of indices into rows of `pitch` bytes.
void convert_image(const std::uint8_t* indices, const std::uint32_t* table, void* pixels,
                   int pitch);

} // namespace platform::picture

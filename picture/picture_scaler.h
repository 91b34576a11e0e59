// The picture scaled on the CPU: the same two stages as on a GPU
// (whole-factor nearest-neighbour enlargement, then linear filtering to the
// final size) folded into one pass. Along each axis an output pixel then
// takes one source pixel, or blends two where it straddles the edge of an
// enlarged block. The SDL backend uses it where no GPU renderer exists, and
// tilewave-capture for pictures of a given size.
#pragma once

#include <cstdint>

namespace platform::picture {

inline constexpr int MAX_SCALED_SIZE = 8192;
inline constexpr int TAP_WEIGHT_ONE = 4096;

// Output pixel i takes source pixel `first`, blended with `first + 1` by
// weight / TAP_WEIGHT_ONE when weight is not 0.
struct Tap {
    std::uint16_t first;
    std::uint16_t weight;
};

// Taps for `output_size` pixels from `source_size`, enlarged by `factor` and
// filtered linearly as a GPU samples the enlarged texture (pixel centres,
// edges clamped).
void build_taps(Tap* taps, int output_size, int source_size, int factor);

// Scales a 320 x 200 image of palette indices into a `w` x `h` block of
// 32-bit pixels starting at `out`, rows `pitch` pixels apart, each row
// built first in `row_cache` (w pixels, the caller's to reserve, at most
// MAX_SCALED_SIZE). Each output pixel is written once, past the caches;
// at a whole factor across, a row costs one look-up per source pixel and
// the writes, and a row like the one before costs only the writes.
void scale_picture(const std::uint8_t* indices, const std::uint32_t* lookup, const Tap* x_taps,
                   int w, const Tap* y_taps, int h, std::uint32_t* out, int pitch,
                   std::uint32_t* row_cache);

} // namespace platform::picture

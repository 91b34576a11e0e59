// Every pixel of a frame evaluated on its own, one cosine and one sine each,
// with no shared factors or vector rows: the independent yardstick the fast
// composition is checked and timed against.
#pragma once

#include <cstdint>

namespace reference {

enum class Phase { quotient, product };

Phase phase_of(float effect_time);

// The pattern byte of local column k, local row l (k, l >= 1 in the quotient
// phase, where 0 would divide by zero).
std::uint8_t pattern_byte(Phase phase, float effect_time, int k, int l);

// The whole work image: 16000 pattern evaluations, frames, two band copies.
void render_tiles(std::uint8_t* image, float effect_time);

// The 8-bit grey a palette index shows as under the grey ramp: level
// 63 * n / 255, widened as (level << 2) | (level >> 4).
int displayed_grey(int index);

// render_tiles, then the scrolled copy into `frame`.
void compose_frame(std::uint8_t* image, std::uint8_t* frame, float effect_time);

// Byte j (0 to 63999) of that frame on its own, from the scroll, the tile
// under it and its frame: one pattern evaluation, no work image.
std::uint8_t frame_byte(float effect_time, int j);

} // namespace reference

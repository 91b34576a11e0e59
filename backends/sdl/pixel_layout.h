// Where an SDL surface's 32-bit pixels keep their channels, as SDL_MapRGB
// places them: each level shifted right by its loss and left by its shift,
// with the alpha bits set. A channel wider than 8 bits (SDL's loss, a byte,
// then wraps below 0) takes the 8-bit level in its top bits.
#pragma once

#include <SDL.h>

#include "picture/palette_lookup.h"

namespace sdl_backend {

inline platform::picture::PixelLayout pixel_layout_of(const SDL_PixelFormat& format) {
    constexpr int LEVEL_BITS = 8;
    auto loss = [](Uint8 l) { return l <= LEVEL_BITS ? int{l} : 0; };
    auto shift = [](Uint8 l, Uint8 s) { return l <= LEVEL_BITS ? int{s} : s + (256 - l); };
    return platform::picture::PixelLayout{shift(format.Rloss, format.Rshift),
                                          shift(format.Gloss, format.Gshift),
                                          shift(format.Bloss, format.Bshift),
                                          loss(format.Rloss),
                                          loss(format.Gloss),
                                          loss(format.Bloss),
                                          format.Amask};
}

} // namespace sdl_backend

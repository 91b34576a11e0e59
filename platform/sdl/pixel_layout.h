// Where an SDL surface's 32-bit pixels keep their channels, as SDL_MapRGB
// places them: each level shifted right by its loss and left by its shift,
// with the alpha bits set.
#pragma once

#include <SDL.h>

#include "platform/palette_lookup.h"

namespace sdl_backend {

inline platform::picture::PixelLayout pixel_layout_of(const SDL_PixelFormat& format) {
    return platform::picture::PixelLayout{format.Rshift, format.Gshift, format.Bshift,
                                          format.Rloss,  format.Gloss,  format.Bloss,
                                          format.Amask};
}

} // namespace sdl_backend

// Frames scaled on the CPU into the window's own surface (without a GPU):
// the same whole-factor-then-linear picture as a renderer draws, written
// once per pixel, with the black bars filled only when the size changes or
// the window was exposed.
#pragma once

#include <cstdint>

#include "picture/palette_lookup.h"
#include "picture/picture_geometry.h"
#include "picture/picture_scaler.h"

struct SDL_PixelFormat;
struct SDL_Window;

namespace sdl_backend {

class SurfacePresentation {
  public:
    void open(SDL_Window* window);
    // Fitted into the window surface's size as it is now (SDL makes the
    // surface anew when the window's size changes).
    void present(const std::uint8_t* indices, platform::picture::PaletteCache& palette);
    // The next frame sends the whole surface, bars included: the window
    // was exposed, and the display server filled what it showed again with
    // the window's background (white, in a window someone else made).
    void repaint() { repaint_ = true; }
    void close();

  private:
    SDL_Window* window_ = nullptr;
    SDL_PixelFormat* format_ = nullptr;
    platform::picture::PixelLayout layout_{};
    int output_w_ = 0;
    int output_h_ = 0;
    bool repaint_ = false;
    platform::picture::Rect picture_{};
    platform::picture::Tap x_taps_[platform::picture::MAX_SCALED_SIZE]{};
    platform::picture::Tap y_taps_[platform::picture::MAX_SCALED_SIZE]{};
    std::uint32_t row_cache_[platform::picture::MAX_SCALED_SIZE]{};
};

} // namespace sdl_backend

/*
 * Each frame asks SDL for the window's surface, scales the indexed picture into it through the
 * palette's colour table and sends it to the window. The scaling taps, picture rectangle and pixel
 * format are kept between frames and made again only when the surface's size or format differs.
 * open() must come before present(), and close() gives back the format.
 */
#include "backends/sdl/surface_presentation.h"

#include <SDL.h>

#include <algorithm>

#include "backends/sdl/pixel_layout.h"
#include "backends/sdl/screen_control.h"
#include "machine/video.h"

namespace sdl_backend {

void SurfacePresentation::open(SDL_Window* window) {
    window_ = window;
    // No real surface is 0 x 0, so the first frame builds the taps.
    output_w_ = output_h_ = 0;
}

void SurfacePresentation::close() {
    if (format_ != nullptr) {
        SDL_FreeFormat(format_);
        format_ = nullptr;
    }
    window_ = nullptr;
}

void SurfacePresentation::present(const std::uint8_t* indices,
                                  platform::picture::PaletteCache& palette) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        cannot_open("window surface");
    }
    bool whole = repaint_;
    repaint_ = false;
    // The taps depend on the size, the colour table on the format; a change of either rebuilds
    // both.
    if (surface->w != output_w_ || surface->h != output_h_ || format_ == nullptr ||
        format_->format != surface->format->format) {
        output_w_ = surface->w;
        output_h_ = surface->h;
        picture_ = platform::picture::picture_rect(output_w_, output_h_);
        // The tap arrays and row cache hold MAX_SCALED_SIZE entries, so neither side may exceed
        // that.
        picture_.w = std::min(picture_.w, platform::picture::MAX_SCALED_SIZE);
        picture_.h = std::min(picture_.h, platform::picture::MAX_SCALED_SIZE);
        const platform::picture::Factors factors =
            platform::picture::prescale_factors(picture_, platform::picture::MAX_SCALED_SIZE);
        platform::picture::build_taps(x_taps_, picture_.w, platform::SCREEN_WIDTH, factors.x);
        platform::picture::build_taps(y_taps_, picture_.h, platform::SCREEN_HEIGHT, factors.y);
        if (format_ != nullptr) {
            SDL_FreeFormat(format_);
        }
        format_ = SDL_AllocFormat(surface->format->format);
        layout_ = pixel_layout_of(*format_);
        palette.invalidate();
        whole = true;
    }
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)); // the bars
    }
    const std::uint32_t* lookup = palette.table(layout_);
    if (SDL_MUSTLOCK(surface)) {
        SDL_LockSurface(surface);
    }
    // SDL's pitch is in bytes, the pointer steps in 32-bit pixels: 3840 bytes are 960 pixels.
    const int pitch = surface->pitch / 4;
    auto* origin = static_cast<std::uint32_t*>(surface->pixels) + picture_.y * pitch + picture_.x;
    platform::picture::scale_picture(indices, lookup, x_taps_, picture_.w, y_taps_, picture_.h,
                                     origin, pitch, row_cache_);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    const SDL_Rect changed{picture_.x, picture_.y, picture_.w, picture_.h};
    // The bars lie outside `changed`, so a frame that filled them must send everything.
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

} // namespace sdl_backend

/*
 * Turns each frame of palette indices into ARGB pixels in a streaming texture and draws that in
 * one or two scaling passes. open() comes first, since the other methods work on the renderer it
 * stores. present() then runs per frame and recomputes the fit only when the output size has
 * changed. Whether prescaled_ is null decides between two passes and one.
 */
#include "backends/sdl/renderer_presentation.h"

#include <SDL.h>

#include "backends/sdl/screen_control.h"
#include "machine/video.h"

namespace sdl_backend {

void RendererPresentation::open(SDL_Renderer* renderer) {
    renderer_ = renderer;
    // No drawable output is 0 x 0, so the first present() after each open() works out picture_ and
    // the prescaled texture.
    output_w_ = output_h_ = 0;
    indexed_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          platform::SCREEN_WIDTH, platform::SCREEN_HEIGHT);
    if (indexed_texture_ == nullptr) {
        cannot_open("texture");
    }
    SDL_SetTextureScaleMode(indexed_texture_, SDL_ScaleModeNearest);
}

// Textures go before the renderer, because destroying a renderer frees its textures too and would
// leave these pointers dangling.
void RendererPresentation::close() {
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
    }
    if (indexed_texture_ != nullptr) {
        SDL_DestroyTexture(indexed_texture_);
        indexed_texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
}

// Rebuilt when the output size changes, never during a steady run.
void RendererPresentation::fit_prescaled() {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) {
        return; // a single nearest-neighbour pass then
    }
    const int max_size = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const platform::picture::Factors factors =
        platform::picture::prescale_factors(picture_, max_size);
    // Different output sizes can share factors, and the texture is then kept. Factors of 4 and 5
    // would make it 1280 x 1000.
    if (prescaled_ != nullptr && factors.x == prescaled_factors_.x &&
        factors.y == prescaled_factors_.y) {
        return;
    }
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
    }
    prescaled_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          platform::SCREEN_WIDTH * factors.x, platform::SCREEN_HEIGHT * factors.y);
    prescaled_factors_ = factors;
    // A failed creation leaves null: present() falls back to the single pass, and the next size
    // change tries again.
    if (prescaled_ != nullptr) {
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
}

void RendererPresentation::present(const std::uint8_t* indices,
                                   platform::picture::PaletteCache& palette) {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w != output_w_ || h != output_h_) {
        output_w_ = w;
        output_h_ = h;
        picture_ = platform::picture::picture_rect(w, h);
        fit_prescaled();
    }
    const std::uint32_t* lookup = palette.table(platform::picture::ARGB8888);
    void* pixels = nullptr;
    int pitch = 0;
    // When the lock fails, the texture's earlier contents are drawn again.
    if (SDL_LockTexture(indexed_texture_, nullptr, &pixels, &pitch) == 0) {
        platform::picture::convert_image(indices, lookup, pixels, pitch);
        SDL_UnlockTexture(indexed_texture_);
    }
    const SDL_Rect destination{picture_.x, picture_.y, picture_.w, picture_.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (prescaled_ != nullptr) {
        SDL_SetRenderTarget(renderer_, prescaled_);
        SDL_RenderCopy(renderer_, indexed_texture_, nullptr, nullptr);
        // Back to the window before clearing: the clear paints the bars, and would otherwise wipe
        // the enlarged picture.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &destination);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, indexed_texture_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
}

} // namespace sdl_backend

// Frames drawn by one of SDL's renderers (with a GPU): a 320 x 200
// streaming texture, enlarged by whole factors into a target texture
// (nearest), drawn to the output with linear filtering. Without target
// textures, a single nearest-neighbour pass.
#pragma once

#include <cstdint>

#include "picture/palette_lookup.h"
#include "picture/picture_geometry.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace sdl_backend {

class RendererPresentation {
  public:
    // Takes `renderer` over; says why and exits when its texture cannot be made.
    void open(SDL_Renderer* renderer);
    // Fitted into the renderer's output size as it is now.
    void present(const std::uint8_t* indices, platform::picture::PaletteCache& palette);
    // Frees the textures and the renderer.
    void close();
    SDL_Renderer* renderer() const { return renderer_; }

  private:
    void fit_prescaled();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* indexed_texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    platform::picture::Factors prescaled_factors_{};
    int output_w_ = 0;
    int output_h_ = 0;
    platform::picture::Rect picture_{};
};

} // namespace sdl_backend

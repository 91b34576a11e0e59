#include "backends/sdl/presentation.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/renderer_choice.h"

namespace sdl_backend {

void Presentation::open(SDL_Window* window) {
    // The window surface, when used, is the platform's own, not a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = choose_renderer(window);
    with_renderer_ = renderer != nullptr;
    if (with_renderer_) {
        renderer_.open(renderer);
    } else {
        surface_.open(window);
    }
    palette_.invalidate();
    report();
}

void Presentation::present(const std::uint8_t* indices) {
    if (with_renderer_) {
        renderer_.present(indices, palette_);
    } else {
        surface_.present(indices, palette_);
    }
}

void Presentation::close() {
    renderer_.close();
    surface_.close();
    with_renderer_ = false;
}

// One line on standard error with the path that presents the frames, only
// when TILEWAVE_DEBUG_PRESENTATION is set: the tests check with it that the
// path they mean to run is the one that ran.
void Presentation::report() const {
    if (std::getenv("TILEWAVE_DEBUG_PRESENTATION") == nullptr) {
        return;
    }
    if (!with_renderer_) {
        std::fprintf(stderr, "tilewave: presentation: CPU scaler into the window surface\n");
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.renderer(), &info);
    // The OpenGL implementation or Direct3D adapter that draws, where known.
    const char* drawn_by = std::strncmp(info.name, "opengl", 6) == 0 ? gl_renderer_name() : nullptr;
    Direct3DAdapter adapter{};
    if (drawn_by == nullptr && direct3d_adapter(renderer_.renderer(), adapter)) {
        drawn_by = adapter.description;
    }
    std::fprintf(stderr, "tilewave: presentation: %s renderer%s%s%s, %s target texture\n",
                 info.name, drawn_by != nullptr ? " (" : "", drawn_by != nullptr ? drawn_by : "",
                 drawn_by != nullptr ? ")" : "",
                 (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 ? "with" : "without");
}

} // namespace sdl_backend

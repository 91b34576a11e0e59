// How frames reach an SDL window: through a GPU-backed renderer, or scaled
// on the CPU into the window's surface (renderer_choice.h says which). The
// window can be one the program made or one it was given (a window of
// another program, through SDL_CreateWindowFrom): the picture is fitted into
// the window's size as SDL knows it at each frame, so a window resized from
// outside is followed as long as SDL's events are handled.
#pragma once

#include <cstdint>

#include "backends/sdl/renderer_presentation.h"
#include "backends/sdl/surface_presentation.h"
#include "picture/palette_lookup.h"

struct SDL_Window;

namespace sdl_backend {

class Presentation {
  public:
    // Chooses the path for `window` and opens it; says why and exits when
    // it cannot. With TILEWAVE_DEBUG_PRESENTATION set, names the path in one
    // line on standard error.
    void open(SDL_Window* window);
    // One 320 x 200 frame of palette indices, through the DAC's palette, as
    // the largest 4:3 picture that fits, centred with black bars.
    void present(const std::uint8_t* indices);
    // The window was exposed: the next frame repaints all of it (a
    // renderer's frames always do).
    void repaint() { surface_.repaint(); }
    // Frees what open() made; the window stays.
    void close();

  private:
    void report() const;

    bool with_renderer_ = false;
    RendererPresentation renderer_;
    SurfacePresentation surface_;
    platform::picture::PaletteCache palette_;
};

} // namespace sdl_backend

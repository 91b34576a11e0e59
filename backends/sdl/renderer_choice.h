// Whether frames are drawn by one of SDL's renderers or scaled on the CPU
// into the window's own surface, and which renderer: a GPU-backed renderer
// where there is one, the CPU scaler where a renderer would itself draw on
// the CPU (it costs more there).
#pragma once

struct SDL_Renderer;
struct SDL_Window;

namespace sdl_backend {

// A renderer for `window`, or null where the CPU scaler into the window
// surface serves better. A renderer the user asked for by name
// (SDL_RENDER_DRIVER) is kept as it is. A window whose pixels are not
// 32-bit gets a renderer in every case, since the CPU path writes 32-bit
// pixels only; when none can be made there, it says why and exits.
SDL_Renderer* choose_renderer(SDL_Window* window);

// The display adapter behind a Direct3D 9 renderer, as its driver names it.
struct Direct3DAdapter {
    unsigned vendor;
    unsigned device;
    char description[128];
    char driver[128];
};

// Fills `adapter` where `renderer` is SDL's Direct3D 9 renderer; false
// otherwise (and on every system but Windows).
bool direct3d_adapter(SDL_Renderer* renderer, Direct3DAdapter& adapter);

// The OpenGL implementation behind the current OpenGL context, or null.
const char* gl_renderer_name();

} // namespace sdl_backend

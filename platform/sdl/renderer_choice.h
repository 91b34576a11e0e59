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

// The OpenGL implementation behind the current OpenGL context, or null.
const char* gl_renderer_name();

} // namespace sdl_backend

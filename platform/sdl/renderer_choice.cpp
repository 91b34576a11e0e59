#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstring>
#include <initializer_list>

#include "platform/sdl/sdl_backend.h"

namespace sdl_backend {

namespace {

constexpr int GL_RENDERER_NAME = 0x1F01; // glGetString(GL_RENDERER)

// A renderer that draws on the CPU (SDL's software one, or OpenGL through
// Mesa's llvmpipe or softpipe) costs more than scaling ourselves.
bool renderer_is_software(SDL_Renderer* candidate) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(candidate, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
        std::strcmp(info.name, "software") == 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    const char* name = gl_renderer_name();
    return name == nullptr || std::strstr(name, "llvmpipe") != nullptr ||
           std::strstr(name, "softpipe") != nullptr || std::strstr(name, "Software") != nullptr;
}

// Without a GPU device node there is no GPU renderer, only the cost of
// starting a software one. Windows has no device nodes, and Direct3D on
// every display: SDL's renderer is tried there, and dropped if software.
bool gpu_device_present() {
#ifdef _WIN32
    return true;
#else
    for (const char* node : {"/dev/dri/renderD128", "/dev/dri/card0", "/dev/nvidia0"}) {
        if (access(node, F_OK) == 0) {
            return true;
        }
    }
    return false;
#endif
}

} // namespace

const char* gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto* get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return get_string != nullptr ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME))
                                 : nullptr;
}

SDL_Renderer* choose_renderer(SDL_Window* window) {
    // Without a GPU, a window that needs a renderer gets SDL's software one,
    // which costs less than a software OpenGL.
    const bool requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool surface_usable = SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4;
    const bool gpu = gpu_device_present();
    if (!requested && surface_usable && !gpu) {
        return nullptr;
    }
    // No vsync: the virtual 70 Hz refresh paces the effect, not the monitor.
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, !requested && !gpu ? SDL_RENDERER_SOFTWARE : 0);
    if (renderer != nullptr && !requested && surface_usable && renderer_is_software(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr && !surface_usable) {
        cannot_open("renderer");
    }
    return renderer;
}

} // namespace sdl_backend

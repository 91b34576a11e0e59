#include "backends/sdl/renderer_choice.h"

#include <SDL.h>
#ifdef _WIN32
#include <SDL_system.h>
#include <d3d9.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstring>
#include <initializer_list>

#include "backends/sdl/screen_control.h"

namespace sdl_backend {

namespace {

constexpr int GL_RENDERER_NAME = 0x1F01; // glGetString(GL_RENDERER)

// An OpenGL that draws on the CPU: Mesa's llvmpipe or softpipe, or one that
// says so.
bool gl_is_software(const char* name) {
    return name == nullptr || std::strstr(name, "llvmpipe") != nullptr ||
           std::strstr(name, "softpipe") != nullptr || std::strstr(name, "Software") != nullptr;
}

// Microsoft's PCI vendor number: on Direct3D's adapter it is the Basic
// Render Driver (or WARP), Windows' Direct3D on the CPU where no GPU driver
// is installed (a virtual machine, a remote session).
constexpr unsigned MICROSOFT_VENDOR = 0x1414;

#ifdef _WIN32
// Wine's ntdll names Wine's version; Windows' has no such function.
bool under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's Direct3D draws through the OpenGL of the system beneath it, and
// names a made-up adapter (a common GPU) where it does not know that OpenGL:
// whether it draws on the CPU is that OpenGL's name, from a context in a
// hidden window made for a moment.
bool wine_opengl_is_software() {
    SDL_Window* probe =
        SDL_CreateWindow("tilewave", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    const bool software = context != nullptr && gl_is_software(gl_renderer_name());
    if (context != nullptr) {
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return software;
}
#endif

// A renderer that draws on the CPU (SDL's software one, OpenGL through
// Mesa's llvmpipe or softpipe, Direct3D on Windows' Basic Render Driver)
// costs more than scaling ourselves.
bool renderer_is_software(SDL_Renderer* candidate) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(candidate, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
        std::strcmp(info.name, "software") == 0) {
        return true;
    }
    Direct3DAdapter adapter{};
    if (direct3d_adapter(candidate, adapter)) {
        return adapter.vendor == MICROSOFT_VENDOR;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    return gl_is_software(gl_renderer_name());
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

#ifdef _WIN32
bool direct3d_adapter(SDL_Renderer* renderer, Direct3DAdapter& adapter) {
    IDirect3DDevice9* device = SDL_RenderGetD3D9Device(renderer);
    if (device == nullptr) {
        return false;
    }
    IDirect3D9* direct3d = nullptr;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DADAPTER_IDENTIFIER9 identifier{};
    bool known = device->GetDirect3D(&direct3d) == D3D_OK &&
                 device->GetCreationParameters(&creation) == D3D_OK &&
                 direct3d->GetAdapterIdentifier(creation.AdapterOrdinal, 0, &identifier) == D3D_OK;
    if (direct3d != nullptr) {
        direct3d->Release();
    }
    device->Release();
    if (known) {
        adapter.vendor = identifier.VendorId;
        adapter.device = identifier.DeviceId;
        SDL_strlcpy(adapter.description, identifier.Description, sizeof adapter.description);
        SDL_strlcpy(adapter.driver, identifier.Driver, sizeof adapter.driver);
    }
    return known;
}
#else
bool direct3d_adapter(SDL_Renderer*, Direct3DAdapter&) { return false; }
#endif

const char* gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto* get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return get_string != nullptr ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME))
                                 : nullptr;
}

SDL_Renderer* choose_renderer(SDL_Window* window) {
    // Without a GPU, a window that needs a renderer gets SDL's software one,
    // which costs less than a software OpenGL.
    // SDL_RENDER_DRIVER set but empty names no renderer: as if unset.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool requested = named != nullptr && named[0] != '\0';
    const bool surface_usable = SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4;
    const bool gpu = gpu_device_present();
    if (!requested && surface_usable && !gpu) {
        return nullptr;
    }
#ifdef _WIN32
    // Under Wine a renderer would be Wine's Direct3D (or OpenGL) on the same
    // OpenGL: when that is in software, the renderer is not even started.
    if (!requested && surface_usable && under_wine() && wine_opengl_is_software()) {
        return nullptr;
    }
#endif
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

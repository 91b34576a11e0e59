#include <SDL.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dac.h"
#include "platform/refresh_clock.h"
#include "platform/palette_lookup.h"
#include "platform/picture_geometry.h"
#include "platform/sdl/present_log.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/picture_scaler.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first windowed size: 4:3, the 320 x 240 picture three times over,
// made smaller where the display's usable area is smaller.
constexpr int FIRST_WINDOW_W = 960;
constexpr int FIRST_WINDOW_H = 720;
// Below 320 x 240 the picture would leave out pixels of the image.
constexpr int MIN_WINDOW_W = 320;
constexpr int MIN_WINDOW_H = 240;
constexpr int GL_RENDERER_NAME = 0x1F01; // glGetString(GL_RENDERER)

std::uint8_t video[platform::SCREEN_BYTES];
std::uint32_t lookup[platform::dac::ENTRIES];
std::uint32_t lookup_generation;
bool lookup_valid;

SDL_Window* window;
bool fullscreen = true;
// The size a plain window last had, the one Alt+Enter comes back to.
int window_w = FIRST_WINDOW_W;
int window_h = FIRST_WINDOW_H;
// The window manager's frame around a plain window, as last seen (a
// fullscreen window has none).
int frame_top;
int frame_left;
int frame_bottom;
int frame_right;

bool frame_known() { return frame_top + frame_left + frame_bottom + frame_right > 0; }
// Frames left to wait for the frame after Alt+Enter: a second.
constexpr int REFIT_FRAMES = 70;
int refit_frames_left;
int output_w;
int output_h;
platform::picture::Rect picture;

// With a GPU: a 320 x 200 streaming texture, enlarged by whole factors into
// a target texture (nearest), drawn to the window with linear filtering.
SDL_Renderer* renderer;
SDL_Texture* indexed_texture;
SDL_Texture* prescaled;
platform::picture::Factors prescaled_factors;

// Without one: the same scaling on the CPU, into the window's own surface.
platform::picture::Tap x_taps[platform::picture::MAX_SCALED_SIZE];
platform::picture::Tap y_taps[platform::picture::MAX_SCALED_SIZE];
std::uint32_t row_cache[2 * platform::picture::MAX_SCALED_SIZE];
SDL_PixelFormat* surface_format;

Clock::time_point refresh_epoch;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tilewave: cannot open the display: %s: %s\n", what, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

// Only drivers that show something: left to itself SDL falls back to an
// offscreen driver and the effect would run unseen. Wayland is tried only
// where a session can have one, since it complains without one. An
// SDL_VIDEODRIVER set by the user still takes precedence. Windows has one
// driver, SDL's default.
void choose_video_drivers() {
#ifndef _WIN32
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                std::getenv("XDG_RUNTIME_DIR") != nullptr ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
    // No session bus of its own: where none runs, SDL's D-Bus connection
    // (screensaver inhibition, input methods) would fork dbus-launch to start
    // one, a daemon that outlives the effect (and under qemu-user a child
    // that never gets as far as its exec). A bus that runs, named in the
    // environment or at $XDG_RUNTIME_DIR/bus, is used as before; otherwise
    // an address of no known transport makes the connection fail at once.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        char bus[4096];
        const bool bus_runs =
            runtime != nullptr &&
            std::snprintf(bus, sizeof bus, "%s/bus", runtime) < static_cast<int>(sizeof bus) &&
            access(bus, F_OK) == 0;
        if (!bus_runs) {
            setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        }
    }
#endif
    // The window surface, when used, is the platform's own, not a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The OpenGL implementation behind an OpenGL renderer, or null.
const char* gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    auto* get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return get_string != nullptr ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME))
                                 : nullptr;
}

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

void open_renderer() {
    // A renderer the user asked for by name is kept as it is. The CPU path
    // writes 32-bit pixels only, so a window whose pixels are not 32-bit (a
    // 16-bit display) needs a renderer too: without a GPU, SDL's software
    // one, which costs less than a software OpenGL.
    const bool requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    const bool surface_usable = SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4;
    const bool gpu = gpu_device_present();
    if (!requested && surface_usable && !gpu) {
        return;
    }
    // No vsync: the virtual 70 Hz refresh paces the effect, not the monitor.
    renderer = SDL_CreateRenderer(window, -1, !requested && !gpu ? SDL_RENDERER_SOFTWARE : 0);
    if (renderer != nullptr && !requested && surface_usable && renderer_is_software(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr) {
        if (!surface_usable) {
            fail("renderer");
        }
        return;
    }
    indexed_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          platform::SCREEN_WIDTH, platform::SCREEN_HEIGHT);
    if (indexed_texture == nullptr) {
        fail("texture");
    }
    SDL_SetTextureScaleMode(indexed_texture, SDL_ScaleModeNearest);
}

void close_screen() {
    if (sdl_backend::window_lost()) {
        // Destroyed from outside: SDL would wait for ever for the vanished
        // window to be unmapped. The end of the process closes the
        // connection and frees the rest.
        window = nullptr;
        sdl_backend::report_presents();
        return;
    }
    if (prescaled != nullptr) {
        SDL_DestroyTexture(prescaled);
        prescaled = nullptr;
    }
    if (indexed_texture != nullptr) {
        SDL_DestroyTexture(indexed_texture);
        indexed_texture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (surface_format != nullptr) {
        SDL_FreeFormat(surface_format);
        surface_format = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_backend::report_presents();
}

void note_frame() {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0) {
        frame_top = top;
        frame_left = left;
        frame_bottom = bottom;
        frame_right = right;
    }
}

// Where a plain window goes on a display: the usable area (the desktop less
// panels and docks) less the window manager's frame, so that the whole
// window, frame included, is on the screen.
platform::picture::Rect window_area(int display) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 &&
        SDL_GetDisplayBounds(display, &usable) != 0) {
        return {0, 0, window_w, window_h}; // nothing known: the size stays
    }
    return {usable.x + frame_left, usable.y + frame_top, usable.w - frame_left - frame_right,
            usable.h - frame_top - frame_bottom};
}

// The windowed size, made smaller in proportion where it does not fit.
platform::picture::Rect windowed_size(const platform::picture::Rect& area) {
    const platform::picture::Rect fitted =
        platform::picture::window_fitted_to_area(window_w, window_h, area.w, area.h);
    return {0, 0, std::max(fitted.w, MIN_WINDOW_W), std::max(fitted.h, MIN_WINDOW_H)};
}

// The last windowed size again, unless it no longer fits the display the
// window is on: then smaller, and centred in the usable area.
void place_window() {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    const platform::picture::Rect area = window_area(display);
    const platform::picture::Rect size = windowed_size(area);
    SDL_SetWindowSize(window, size.w, size.h);
    if (size.w != window_w || size.h != window_h) {
        SDL_SetWindowPosition(window, area.x + (area.w - size.w) / 2,
                              area.y + (area.h - size.h) / 2);
    }
}

// The window manager frames a window only once it is a plain window: when
// the frame was not known at Alt+Enter, the window is placed again as soon
// as it is, which takes a few frames, or never where there is no frame.
void place_window_when_framed() {
    if (refit_frames_left == 0) {
        return;
    }
    --refit_frames_left;
    note_frame();
    if (fullscreen) {
        refit_frames_left = 0;
    } else if (frame_known()) {
        refit_frames_left = 0;
        place_window();
    }
}

// One line on standard error with the path that presents the frames, only
// when TILEWAVE_DEBUG_PRESENTATION is set: the tests check with it that the
// path they mean to run is the one that ran.
void report_presentation() {
    if (std::getenv("TILEWAVE_DEBUG_PRESENTATION") == nullptr) {
        return;
    }
    if (renderer == nullptr) {
        std::fprintf(stderr, "tilewave: presentation: CPU scaler into the window surface\n");
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const char* gl = std::strncmp(info.name, "opengl", 6) == 0 ? gl_renderer_name() : nullptr;
    std::fprintf(stderr, "tilewave: presentation: %s renderer%s%s%s, %s target texture\n",
                 info.name, gl != nullptr ? " (" : "", gl != nullptr ? gl : "",
                 gl != nullptr ? ")" : "",
                 (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 ? "with" : "without");
}

void open_screen() {
    if (window != nullptr) {
        return;
    }
    choose_video_drivers();
    sdl_backend::watch_display_connection();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "tilewave: cannot open the display: no display server could be reached "
                     "(%s)\n",
                     SDL_GetError());
        std::exit(EXIT_FAILURE);
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    const platform::picture::Rect size = windowed_size(window_area(0));
    window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                              size.h, flags);
    if (window == nullptr) {
        fail("window");
    }
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_W, MIN_WINDOW_H);
    open_renderer();
    // After the renderer: an OpenGL renderer has SDL make the X window anew.
    sdl_backend::watch_window(window);
    report_presentation();
    SDL_ShowCursor(SDL_DISABLE);
    output_w = output_h = 0;
    lookup_valid = false;
}

// Rebuilt when the output size changes, never during a steady run.
void fit_prescaled() {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) {
        return; // a single nearest-neighbour pass then
    }
    const int max_size = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const platform::picture::Factors factors =
        platform::picture::prescale_factors(picture, max_size);
    if (prescaled != nullptr && factors.x == prescaled_factors.x &&
        factors.y == prescaled_factors.y) {
        return;
    }
    if (prescaled != nullptr) {
        SDL_DestroyTexture(prescaled);
    }
    prescaled =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          platform::SCREEN_WIDTH * factors.x, platform::SCREEN_HEIGHT * factors.y);
    prescaled_factors = factors;
    if (prescaled != nullptr) {
        SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
    }
}

void refresh_lookup(const SDL_PixelFormat* format) {
    if (lookup_valid && lookup_generation == platform::dac::generation()) {
        return;
    }
    if (format == nullptr) {
        platform::picture::build_lookup(lookup);
    } else {
        for (int i = 0; i < platform::dac::ENTRIES; ++i) {
            const platform::dac::Color c =
                platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
            lookup[i] = SDL_MapRGB(format, c.red, c.green, c.blue);
        }
    }
    lookup_generation = platform::dac::generation();
    lookup_valid = true;
}

void present_with_renderer() {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    if (w != output_w || h != output_h) {
        output_w = w;
        output_h = h;
        picture = platform::picture::picture_rect(w, h);
        fit_prescaled();
    }
    refresh_lookup(nullptr);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(indexed_texture, nullptr, &pixels, &pitch) == 0) {
        platform::picture::convert_image(video, lookup, pixels, pitch);
        SDL_UnlockTexture(indexed_texture);
    }
    const SDL_Rect destination{picture.x, picture.y, picture.w, picture.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (prescaled != nullptr) {
        SDL_SetRenderTarget(renderer, prescaled);
        SDL_RenderCopy(renderer, indexed_texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, prescaled, nullptr, &destination);
    } else {
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, indexed_texture, nullptr, &destination);
    }
    SDL_RenderPresent(renderer);
}

void present_with_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        fail("window surface");
    }
    bool whole = false;
    if (surface->w != output_w || surface->h != output_h || surface_format == nullptr ||
        surface_format->format != surface->format->format) {
        output_w = surface->w;
        output_h = surface->h;
        picture = platform::picture::picture_rect(output_w, output_h);
        picture.w = std::min(picture.w, platform::picture::MAX_SCALED_SIZE);
        picture.h = std::min(picture.h, platform::picture::MAX_SCALED_SIZE);
        const platform::picture::Factors factors =
            platform::picture::prescale_factors(picture, platform::picture::MAX_SCALED_SIZE);
        platform::picture::build_taps(x_taps, picture.w, platform::SCREEN_WIDTH, factors.x);
        platform::picture::build_taps(y_taps, picture.h, platform::SCREEN_HEIGHT, factors.y);
        if (surface_format != nullptr) {
            SDL_FreeFormat(surface_format);
        }
        surface_format = SDL_AllocFormat(surface->format->format);
        lookup_valid = false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)); // the bars
        whole = true;
    }
    refresh_lookup(surface_format);
    if (SDL_MUSTLOCK(surface)) {
        SDL_LockSurface(surface);
    }
    const int pitch = surface->pitch / 4;
    auto* origin = static_cast<std::uint32_t*>(surface->pixels) + picture.y * pitch + picture.x;
    platform::picture::scale_picture(video, lookup, x_taps, picture.w, y_taps, picture.h, origin,
                                     pitch, row_cache);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    const SDL_Rect changed{picture.x, picture.y, picture.w, picture.h};
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else {
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

} // namespace

namespace sdl_backend {

void toggle_fullscreen() {
    if (window == nullptr) {
        return;
    }
    fullscreen = !fullscreen;
    if (fullscreen) {
        note_frame();
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    // SDL drops a minimum size asked for while the window is fullscreen, as
    // it is when it opens.
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_W, MIN_WINDOW_H);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) {
        return; // the window manager gives a maximised window its size
    }
    place_window();
    if (!frame_known()) {
        refit_frames_left = REFIT_FRAMES;
    }
}

// The window manager and the user decide a plain window's size; the picture
// is fitted into whatever it is. A maximised or fullscreen size is not one
// to come back to.
void window_resized(int width, int height) {
    if (window == nullptr || fullscreen ||
        (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) !=
            0) {
        return;
    }
    window_w = width;
    window_h = height;
    note_frame();
}

} // namespace sdl_backend

namespace platform {

void set_video_mode(std::uint8_t mode) {
    if (mode == platform::MODE_GRAPHICS_320X200) {
        open_screen();
        refresh_epoch = Clock::now();
    } else if (window != nullptr) {
        close_screen();
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - refresh_epoch);
    std::this_thread::sleep_until(
        refresh_epoch + std::chrono::nanoseconds(refresh::next_refresh_start_ns(elapsed.count())));
}

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    if (window == nullptr || sdl_backend::window_lost()) {
        return;
    }
    place_window_when_framed();
    if (renderer != nullptr) {
        present_with_renderer();
    } else {
        present_with_surface();
    }
    sdl_backend::log_present();
}

} // namespace platform

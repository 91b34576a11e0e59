#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "display/display.h"
#include "platform/dac.h"
#include "platform/refresh_clock.h"
#include "platform/sdl/palette_lookup.h"
#include "platform/sdl/picture_geometry.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FIRST_WINDOW_W = 960;
constexpr int FIRST_WINDOW_H = 720;
constexpr int MIN_WINDOW_W = 320;
constexpr int MIN_WINDOW_H = 240;

std::uint8_t video[display::SCREEN_BYTES];
std::uint32_t lookup[platform::dac::ENTRIES];
std::uint32_t lookup_generation;
bool lookup_valid;

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* indexed_texture; // 320 x 200, the palette lookup's target
SDL_Texture* prescaled;       // whole-factor nearest-neighbour enlargement
sdl_backend::Factors prescaled_factors;
int output_w;
int output_h;
bool fullscreen = true;
int window_w = FIRST_WINDOW_W;
int window_h = FIRST_WINDOW_H;

Clock::time_point refresh_epoch;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tilewave: cannot open the display: %s: %s\n", what, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

void close_screen() {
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
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Only drivers that show something: left to itself SDL falls back to an
// offscreen driver and the effect would run unseen. Wayland is tried only
// where a session can have one, since it complains without one. An
// SDL_VIDEODRIVER set by the user still takes precedence.
void choose_video_drivers() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                std::getenv("XDG_RUNTIME_DIR") != nullptr ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
}

void open_screen() {
    if (window != nullptr) {
        return;
    }
    choose_video_drivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "tilewave: cannot open the display: no display server could be reached "
                     "(%s)\n",
                     SDL_GetError());
        std::exit(EXIT_FAILURE);
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w,
                              window_h, flags);
    if (window == nullptr) {
        fail("window");
    }
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_W, MIN_WINDOW_H);
    // No vsync: the virtual 70 Hz refresh paces the effect, not the monitor.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        fail("renderer");
    }
    indexed_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, display::SCREEN_WIDTH,
                                        display::SCREEN_HEIGHT);
    if (indexed_texture == nullptr) {
        fail("texture");
    }
    SDL_SetTextureScaleMode(indexed_texture, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);
    output_w = output_h = 0;
    lookup_valid = false;
}

// Rebuilt when the output size changes, never during a steady run.
void fit_prescaled(sdl_backend::Rect picture) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) {
        return; // a single nearest-neighbour pass then
    }
    const int max_size = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    const sdl_backend::Factors factors = sdl_backend::prescale_factors(picture, max_size);
    if (prescaled != nullptr && factors.x == prescaled_factors.x &&
        factors.y == prescaled_factors.y) {
        return;
    }
    if (prescaled != nullptr) {
        SDL_DestroyTexture(prescaled);
    }
    prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  display::SCREEN_WIDTH * factors.x,
                                  display::SCREEN_HEIGHT * factors.y);
    prescaled_factors = factors;
    if (prescaled != nullptr) {
        SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
    }
}

void draw_picture() {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const sdl_backend::Rect picture = sdl_backend::picture_rect(w, h);
    if (w != output_w || h != output_h) {
        output_w = w;
        output_h = h;
        fit_prescaled(picture);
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

} // namespace

namespace sdl_backend {

void toggle_fullscreen() {
    if (window == nullptr) {
        return;
    }
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen) {
        SDL_SetWindowSize(window, window_w, window_h);
    }
}

void window_resized(int width, int height) {
    if (window == nullptr || fullscreen ||
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return;
    }
    const Rect snapped = snapped_window_size(window_w, window_h, width, height);
    window_w = snapped.w;
    window_h = snapped.h;
    if (snapped.w != width || snapped.h != height) {
        SDL_SetWindowSize(window, snapped.w, snapped.h);
    }
}

} // namespace sdl_backend

namespace platform {

void set_video_mode(std::uint8_t mode) {
    if (mode == display::MODE_GRAPHICS_320X200) {
        open_screen();
        refresh_epoch = Clock::now();
    } else {
        close_screen();
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - refresh_epoch);
    const std::int64_t next = refresh::next_refresh_index(elapsed.count());
    std::this_thread::sleep_until(refresh_epoch +
                                  std::chrono::nanoseconds(refresh::refresh_start_ns(next)));
}

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    if (renderer == nullptr) {
        return;
    }
    if (!lookup_valid || lookup_generation != dac::generation()) {
        sdl_backend::build_lookup(lookup);
        lookup_generation = dac::generation();
        lookup_valid = true;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(indexed_texture, nullptr, &pixels, &pitch) == 0) {
        sdl_backend::convert_image(video, lookup, pixels, pitch);
        SDL_UnlockTexture(indexed_texture);
    }
    draw_picture();
}

} // namespace platform

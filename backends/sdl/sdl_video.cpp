// The SDL backend's screen: the program's own window (fullscreen, or a
// plain window after Alt+Enter), the mode 13h video memory it shows, and
// the refresh wait.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "picture/dac.h"
#include "picture/refresh_clock.h"
#include "picture/steady_refresh_timer.h"
#include "backends/sdl/present_log.h"
#include "backends/sdl/presentation.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/window_placement.h"
#include "machine/video.h"

namespace {

std::uint8_t video[platform::SCREEN_BYTES];
SDL_Window* window;
sdl_backend::WindowPlacement placement;
sdl_backend::Presentation presentation;
platform::refresh::SteadyTimer refresh_timer; // its epoch set when the screen opens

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
                         (placement.fullscreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    const platform::picture::Rect size = placement.first_size();
    window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                              size.h, flags);
    if (window == nullptr) {
        sdl_backend::cannot_open("window");
    }
    SDL_SetWindowMinimumSize(window, sdl_backend::WindowPlacement::MIN_WINDOW_W,
                             sdl_backend::WindowPlacement::MIN_WINDOW_H);
    presentation.open(window);
    // After the renderer: an OpenGL renderer has SDL make the X window anew.
    sdl_backend::watch_window(window);
    SDL_ShowCursor(SDL_DISABLE);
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
    presentation.close();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_backend::report_presents();
}

} // namespace

namespace sdl_backend {

const char* const PROGRAM_NAME = "tilewave";

void cannot_open(const char* what) {
    std::fprintf(stderr, "tilewave: cannot open the display: %s: %s\n", what, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

void toggle_fullscreen() {
    if (window != nullptr) {
        placement.toggle_fullscreen(window);
    }
}

void window_resized(int width, int height) {
    if (window != nullptr) {
        placement.resized(window, width, height);
    }
}

} // namespace sdl_backend

namespace platform {

void set_video_mode(std::uint8_t mode) {
    if (mode == platform::MODE_GRAPHICS_320X200) {
        open_screen();
        refresh_timer.epoch = std::chrono::steady_clock::now();
    } else if (window != nullptr) {
        close_screen();
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() {
    refresh::wait_for_next_refresh(refresh_timer);
}

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    if (window == nullptr || sdl_backend::window_lost()) {
        return;
    }
    placement.place_when_framed(window);
    presentation.present(video);
    sdl_backend::log_present();
}

} // namespace platform

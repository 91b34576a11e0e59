// The screen of the screensaver programs: the mode 13h video memory shown in
// a window someone else made (xscreensaver's, one given by id, the root, a
// window tilewave.scr made for itself or inside the settings dialog), or in
// a plain window of its own for trying the hack; and the refresh wait.
// Frames reach the window through the same presentation as tilewave's.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "picture/dac.h"
#include "picture/refresh_clock.h"
#include "picture/steady_refresh_timer.h"
#include "backends/sdl/presentation.h"
#include "programs/screensaver/screensaver.h"
#include "backends/sdl/sdl_backend.h"
#include "machine/video.h"

namespace {

// The window of its own: 4:3, the 320 x 240 picture twice over, which fits
// any display.
constexpr int OWN_WINDOW_W = 640;
constexpr int OWN_WINDOW_H = 480;

std::uint8_t video[platform::SCREEN_BYTES];
std::uintptr_t given_window; // the native window to draw into, 0 for one of its own
SDL_Window* window;
sdl_backend::Presentation presentation;
platform::refresh::SteadyTimer refresh_timer; // its epoch set when the screen opens

void open_screen() {
    if (window != nullptr) {
        return;
    }
#ifndef _WIN32
    // A window id is an X window: only SDL's X11 driver can draw there.
    SDL_SetHint(SDL_HINT_VIDEODRIVER,
                given_window != 0 ? "x11"
                : std::getenv("XDG_RUNTIME_DIR") != nullptr ? "x11,wayland,KMSDRM"
                                                             : "x11,KMSDRM");
#endif
    // The stop signals are the program's own (saver::catch_stop_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_backend::watch_display_connection();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open the display: no display server could be reached (%s)\n",
                     sdl_backend::PROGRAM_NAME, SDL_GetError());
        std::exit(EXIT_FAILURE);
    }
    if (given_window != 0) {
        // Nothing is dropped on a screensaver.
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
        saver::window_opening(true);
        window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(given_window));
        if (window == nullptr && saver::host_gone()) {
            std::exit(EXIT_SUCCESS); // gone before it was drawn in: ended as if destroyed
        }
        if (window == nullptr) {
            sdl_backend::cannot_open("the given window");
        }
    } else {
        window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  OWN_WINDOW_W, OWN_WINDOW_H,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window == nullptr) {
            sdl_backend::cannot_open("window");
        }
    }
    presentation.open(window);
    sdl_backend::watch_window(window);
    saver::window_opened(window, given_window != 0);
}

void close_screen() {
    if (sdl_backend::window_lost() || saver::host_gone()) {
        // Destroyed from outside: nothing more is asked of it, and the end
        // of the process closes the connection.
        window = nullptr;
        return;
    }
    presentation.close();
    saver::window_closing(window, given_window != 0);
    // SDL leaves a window it did not make as it was.
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

namespace saver {

void draw_into(std::uintptr_t native_window) { given_window = native_window; }

} // namespace saver

namespace sdl_backend {

#ifdef _WIN32
const char* const PROGRAM_NAME = "tilewave.scr";
#else
const char* const PROGRAM_NAME = "tilewave-screensaver";
#endif

void cannot_open(const char* what) {
    std::fprintf(stderr, "%s: cannot open the display: %s: %s\n", PROGRAM_NAME, what,
                 SDL_GetError());
    std::exit(EXIT_FAILURE);
}

// Its windows keep the size they are given and are never fullscreen.
void toggle_fullscreen() {}
void window_resized(int, int) {}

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
    presentation.present(video);
}

} // namespace platform

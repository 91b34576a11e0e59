// The SDL backend's screen, for tilewave and for the screensaver: the mode
// 13h video memory shown in tilewave's own window (fullscreen, or a plain
// window after Alt+Enter), in a plain window for trying the screensaver, or
// in a window someone else made (xscreensaver's, one given by id, the root,
// a window tilewave.scr made for itself or inside the settings dialog); and
// the refresh wait.
#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "backends/sdl/present_log.h"
#include "backends/sdl/presentation.h"
#include "backends/sdl/screen_control.h"
#include "backends/sdl/window_placement.h"
#include "machine/video.h"
#include "picture/dac.h"
#include "picture/refresh_clock.h"
#include "picture/steady_refresh_timer.h"

#ifdef TILEWAVE_X11
#include "backends/x11/given_window.h"
#include "backends/x11/x_errors.h"
#endif

namespace {

// The trial window: 4:3, the 320 x 240 picture twice over, which fits any
// display.
constexpr int TRIAL_WINDOW_W = 640;
constexpr int TRIAL_WINDOW_H = 480;

sdl_backend::ScreenSetup setup;
std::uint8_t video[platform::SCREEN_BYTES];
SDL_Window* window;
sdl_backend::WindowPlacement placement; // tilewave's own window
sdl_backend::Presentation presentation;
platform::refresh::SteadyTimer refresh_timer; // its epoch set when the screen opens

// Only drivers that show something: left to itself SDL falls back to an
// offscreen driver and the effect would run unseen. A given window is an X
// window: only SDL's X11 driver can draw there. Wayland is tried only where
// a session can have one, since it complains without one. An
// SDL_VIDEODRIVER set by the user still takes precedence. Windows has one
// driver, SDL's default.
void choose_video_drivers() {
#ifndef _WIN32
    const bool given = setup.place == sdl_backend::Place::given_window;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, given ? "x11"
                                      : std::getenv("XDG_RUNTIME_DIR") != nullptr
                                          ? "x11,wayland,KMSDRM"
                                          : "x11,KMSDRM");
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
    // The stop signals are the screen's own (catch_stop_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// The window's X connection and id, where SDL draws it through X11 (not
// Wayland, KMS/DRM or Windows).
#ifdef TILEWAVE_X11
bool x_window_of(SDL_Window* of, Display*& display, Window& id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(of, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}
#endif

// Where SDL drives X11: a lost connection to the X server becomes one line
// on standard error and exit status 1. In place before SDL connects.
void watch_display_connection() {
#ifdef TILEWAVE_X11
    x11::watch_connection(setup.program_name);
#endif
}

// Where the window is an X window: its destruction from outside ends the
// effect. After the renderer: an OpenGL renderer has SDL make the X window
// anew.
void watch_window() {
#ifdef TILEWAVE_X11
    Display* display = nullptr;
    Window id = 0;
    if (x_window_of(window, display, id)) {
        x11::watch_window(id);
    }
#endif
}

[[noreturn]] void no_display() {
#ifdef TILEWAVE_X11
    // SDL's own reason ("No available video device") names no cause where
    // the X server cannot be reached; where it can, SDL's reason is the one.
    if (!x11::display_opens()) {
        std::fprintf(stderr, "%s: cannot open the display: %s\n", setup.program_name,
                     x11::unreachable_display());
        std::exit(EXIT_FAILURE);
    }
#endif
    std::fprintf(stderr, "%s: cannot open the display: no display server could be reached (%s)\n",
                 setup.program_name, SDL_GetError());
    std::exit(EXIT_FAILURE);
}

void make_window() {
    switch (setup.place) {
    case sdl_backend::Place::own_window: {
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             (placement.fullscreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        const platform::picture::Rect size = placement.first_size();
        window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.w, size.h, flags);
        if (window == nullptr) {
            sdl_backend::cannot_open("window");
        }
        SDL_SetWindowMinimumSize(window, sdl_backend::WindowPlacement::MIN_WINDOW_W,
                                 sdl_backend::WindowPlacement::MIN_WINDOW_H);
        break;
    }
    case sdl_backend::Place::trial_window:
        window = SDL_CreateWindow("tilewave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  TRIAL_WINDOW_W, TRIAL_WINDOW_H,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window == nullptr) {
            sdl_backend::cannot_open("window");
        }
        break;
    case sdl_backend::Place::given_window:
        // Nothing is dropped on a screensaver.
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
#ifdef TILEWAVE_X11
        // xscreensaver can take its window away while the hack starts: an
        // error that says so ends the effect as the window's destruction
        // does, rather than Xlib's report of a failed request.
        x11::watch_window(setup.given_window);
#endif
        window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(setup.given_window));
        if (window == nullptr && sdl_backend::window_lost()) {
            std::exit(EXIT_SUCCESS); // gone before it was drawn in: ended as if destroyed
        }
        if (window == nullptr) {
            sdl_backend::cannot_open("the given window");
        }
        break;
    }
}

void open_screen() {
    if (window != nullptr) {
        return;
    }
    choose_video_drivers();
    sdl_backend::catch_stop_signals(false);
    watch_display_connection();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        no_display();
    }
    make_window();
    presentation.open(window);
    watch_window();
#ifdef TILEWAVE_X11
    Display* display = nullptr;
    Window id = 0;
    if (setup.place == sdl_backend::Place::given_window && !sdl_backend::window_lost() &&
        x_window_of(window, display, id)) {
        x11::given_window_taken(display, id);
    }
#endif
    // The pointer stays where input means nothing.
    if (setup.input != sdl_backend::Input::ignored) {
        SDL_ShowCursor(SDL_DISABLE);
    }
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
#ifdef TILEWAVE_X11
    Display* display = nullptr;
    Window id = 0;
    if (setup.place == sdl_backend::Place::given_window && x_window_of(window, display, id)) {
        x11::given_window_released(display, id);
    }
#endif
    // SDL leaves a window it did not make as it was.
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_backend::report_presents();
}

} // namespace

namespace sdl_backend {

void set_up_screen(const ScreenSetup& chosen) { setup = chosen; }

const ScreenSetup& screen_setup() { return setup; }

void cannot_open(const char* what) {
    std::fprintf(stderr, "%s: cannot open the display: %s: %s\n", setup.program_name, what,
                 SDL_GetError());
    std::exit(EXIT_FAILURE);
}

// The other windows keep the size they are given and are never fullscreen.
void toggle_fullscreen() {
    if (window != nullptr && setup.place == Place::own_window) {
        placement.toggle_fullscreen(window);
    }
}

void window_resized(int width, int height) {
    if (window != nullptr && setup.place == Place::own_window) {
        placement.resized(window, width, height);
    }
}

void window_exposed() { presentation.repaint(); }

bool window_lost() {
#ifdef TILEWAVE_X11
    if (x11::window_gone()) {
        return true;
    }
#endif
#ifdef _WIN32
    if (setup.host_window != 0 && IsWindow(reinterpret_cast<HWND>(setup.host_window)) == 0) {
        return true;
    }
#endif
    return false;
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

void wait_refresh_start() { refresh::wait_for_next_refresh(refresh_timer); }

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    if (window == nullptr || sdl_backend::window_lost()) {
        return;
    }
    if (setup.place == sdl_backend::Place::own_window) {
        placement.follow_up(window);
    }
    presentation.present(video);
    sdl_backend::log_present();
}

} // namespace platform

// What a program tells the SDL screen before the effect starts: its name,
// where the picture goes and what input does. Without a call the screen is
// tilewave's: a window of its own, fullscreen first, Alt+Enter between that
// and a plain window, keys read by the effect, and SIGTERM, SIGINT and
// SIGHUP (where not ignored) ending it.
#pragma once

#include <cstdint>

namespace sdl_backend {

// Where the picture goes.
enum class Place {
    own_window,   // tilewave's: fullscreen on the desktop, or a plain window (Alt+Enter)
    trial_window, // a plain 640 x 480 window, for trying a screensaver
    given_window, // a native window someone else made (an X window id, a Windows HWND)
};

// What input does.
enum class Input {
    keys,    // keystrokes go to the effect, whose driver ends at the first (tilewave)
    ignored, // nothing (the hack: the daemon has the keyboard and mouse; a preview)
    ends,    // a key, a click, or a move of more than MOVE_PIXELS ends the effect
};

// How far the pointer may move, in pixels along either axis, before it ends
// an effect that input ends: a hand resting on the mouse moves it by one or
// two.
inline constexpr int MOVE_PIXELS = 4;

struct ScreenSetup {
    const char* program_name = "tilewave"; // starts each message
    Place place = Place::own_window;
    std::uintptr_t given_window = 0; // for Place::given_window
    // Windows: the window holding the given one (a preview's parent); the
    // effect ends when it goes away. 0 for none.
    std::uintptr_t host_window = 0;
    Input input = Input::keys;
};

// Called before the effect starts (again when the setup changes); the
// screen opens when the effect sets its video mode.
void set_up_screen(const ScreenSetup& setup);

// POSIX: SIGTERM, SIGINT and SIGHUP only note that the effect is to end; it
// ends at its next frame, within one refresh, and the screen is closed as
// for a key. The screen calls this as it opens, for the signals not ignored
// then; a program that has no other way to be ended (a hack started as a
// background job, with SIGINT ignored) calls it first with `even_ignored`.
// Does nothing on Windows.
void catch_stop_signals(bool even_ignored);

} // namespace sdl_backend

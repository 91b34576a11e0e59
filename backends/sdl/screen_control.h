// What the SDL backend's parts ask of its screen: its program's name, the
// window changes the event loop passes on, and the faults that end it.
#pragma once

#include "backends/sdl/screen.h"

namespace sdl_backend {

// The setup the program gave (screen.h), or tilewave's.
const ScreenSetup& screen_setup();

// Between fullscreen on the desktop and a window (Alt+Enter); only
// tilewave's own window has both.
void toggle_fullscreen();

// The window was resized by the user or the window manager.
void window_resized(int width, int height);

// Part of the window was exposed: all of it is drawn again with the next
// frame.
void window_exposed();

// The display cannot be opened: one line on standard error naming `what`
// and SDL's reason, and exit status 1.
[[noreturn]] void cannot_open(const char* what);

// True once the window is known to be destroyed from outside, or the window
// holding it is gone: the effect ends, and nothing more is drawn into it.
bool window_lost();

// Whether a stop signal came (catch_stop_signals).
bool stop_requested();

} // namespace sdl_backend

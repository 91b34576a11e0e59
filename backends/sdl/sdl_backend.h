// Shared between the SDL backend's screen and keyboard.
#pragma once

struct SDL_Window;

namespace sdl_backend {

// The program's name, which starts each of its messages; the screen it is
// linked with defines it.
extern const char* const PROGRAM_NAME;

// Between fullscreen on the desktop and a window (Alt+Enter).
void toggle_fullscreen();

// The window was resized by the user or the window manager.
void window_resized(int width, int height);

// The display cannot be opened: one line on standard error naming `what`
// and SDL's reason, and exit status 1.
[[noreturn]] void cannot_open(const char* what);

// Ends the effect as a close request does (the keyboard reports it).
void request_quit();

// Where SDL drives X11: a lost connection to the X server becomes one line
// on standard error and exit status 1. Called before the video subsystem
// starts.
void watch_display_connection();

// Where the window is an X window: its destruction from outside becomes a
// quit request. Does nothing on other video drivers.
void watch_window(SDL_Window* window);

// True once the window is known to be destroyed from outside: nothing more
// is drawn into it.
bool window_lost();

} // namespace sdl_backend

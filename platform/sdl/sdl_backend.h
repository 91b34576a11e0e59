// Shared between the SDL backend's screen and keyboard.
#pragma once

struct SDL_Window;

namespace sdl_backend {

// Between fullscreen on the desktop and a 4:3 window (Alt+Enter).
void toggle_fullscreen();

// The window was resized by the user or the window manager.
void window_resized(int width, int height);

// Ends the effect as a close request does (the keyboard reports it).
void request_quit();

// Watches the window's X connection: the window destroyed from outside
// becomes a quit request, a lost X server one line and exit status 1. Does
// nothing on other video drivers.
void watch_window(SDL_Window* window);

// True once the window is known to be destroyed from outside: nothing more
// is drawn into it.
bool window_lost();

} // namespace sdl_backend

// Shared between the SDL backend's screen and keyboard.
#pragma once

namespace sdl_backend {

// Between fullscreen on the desktop and a 4:3 window (Alt+Enter).
void toggle_fullscreen();

// The window was resized by the user or the window manager.
void window_resized(int width, int height);

} // namespace sdl_backend

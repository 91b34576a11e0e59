// What the screensaver programs (tilewave-screensaver on X11, tilewave.scr
// on Windows) add to the SDL backend: where they draw, how they end, and
// what they make of input.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace saver {

// ---- How it ends --------------------------------------------------------------

// POSIX: SIGTERM, SIGINT and SIGHUP (even one ignored when the program
// started) only note that the effect is to end; the frame loop ends at its
// next frame, within one refresh. On Windows it does nothing.
void catch_stop_signals();

// Whether one of those signals came.
bool stop_requested();

// What input does: nothing (the hack: the daemon has the keyboard and
// mouse; the preview of tilewave.scr), or end the effect (tilewave.scr
// fullscreen: a key, a click, or a move of more than MOVE_PIXELS).
enum class Input { ignored, ends };
void set_input(Input input);

// How far the pointer may move, in pixels along either axis, before it ends
// a screensaver that input ends: a hand resting on the mouse moves it by one
// or two.
inline constexpr int MOVE_PIXELS = 4;

// ---- Where it draws ------------------------------------------------------------

// The native window (an X window id, a Windows HWND) the effect is to be
// drawn into once it starts; without one it opens a plain window of its own.
void draw_into(std::uintptr_t native_window);

// Called just before SDL is given the window. On X11, from then on an error
// that says the given window is gone (xscreensaver can take it away while
// the hack starts) ends the effect as the window's destruction does, rather
// than Xlib's report of a failed request.
void window_opening(bool given);

// Called once SDL has the window: what each platform adds to it. On X11 a
// given window's size is followed (SDL follows the windows it makes, not
// those it is given); on Windows the fullscreen screensaver hides the
// pointer and takes the foreground.
void window_opened(SDL_Window* window, bool given);

// Called before SDL lets the window go: on X11 a given window is cleared to
// its own background (a root window's wallpaper, say), as it was before the
// effect drew there.
void window_closing(SDL_Window* window, bool given);

// ---- X11: the window the hack draws into ------------------------------------------

// Asked on a connection of its own before SDL opens one: the window `id`
// when it is a window of the display, or (for id 0) the root window of the
// default screen. Returns 0 and sets `error` to one line otherwise.
std::uint32_t checked_x_window(std::uint32_t id, std::string& error);


// ---- Windows: the window tilewave.scr draws into --------------------------------

// Whether the window it draws in (X11) or the one that holds the preview
// (Windows) is gone: then the effect ends.
bool host_gone();

} // namespace saver

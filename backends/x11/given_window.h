// A window someone else made that the screensaver draws into (the one
// xscreensaver names, one given by id, the root): checked before SDL opens
// its connection, and left as it was found when SDL lets it go.
#pragma once

#include <cstdint>
#include <string>

typedef struct _XDisplay Display; // as Xlib declares it

namespace x11 {

// Asked on a connection of its own before SDL opens one: the window `id`
// when it is a window of the display, or (for id 0) the root window of the
// default screen. Notes what SDL will write on it (given_window_taken puts
// that back). Returns 0 and sets `error` to one line otherwise: `named`
// (the option or variable the id came from, with "=", or empty) then the id.
std::uint32_t checked_given_window(std::uint32_t id, const char* named, std::string& error);

// Once SDL has the window, on SDL's connection: its size and exposures are
// followed (SDL follows the windows it makes, not those it is given), and
// what SDL wrote on it is put back as checked_given_window found it.
void given_window_taken(Display* display, unsigned long window);

// Before SDL lets it go: cleared to its own background (a root window's
// wallpaper, say), as it was before the effect drew there.
void given_window_released(Display* display, unsigned long window);

} // namespace x11

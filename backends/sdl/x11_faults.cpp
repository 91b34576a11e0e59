// What the X server tells the window program about faults it did not cause:
// a window destroyed from outside (by xdotool windowclose, say) ends
// the effect as a close request does, and a lost connection to the server
// is one line on standard error and exit status 1. Xlib's own handlers
// print several lines and exit 1 in both cases.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/sdl/sdl_backend.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

namespace {

Window watched;         // the X window of the effect, 0 before there is one
bool watched_gone;      // an error said it no longer exists
XErrorHandler previous; // the handler installed before ours (SDL's, Xlib's)

// Called by Xlib for each error reply. A window or drawable error about our
// window means it was destroyed from outside: it ends the effect. From then
// on the program only ends, and what SDL still does with the vanished window
// fails in turn: queries name the window they could not look up (0 or a
// stale value), a GC made on it is never made and freeing it fails. Those
// errors are expected and ignored. Any other error goes to the handler
// before ours.
int on_error(Display* display, XErrorEvent* error) {
    if (watched_gone) {
        return 0;
    }
    if (watched != 0 && error->resourceid == watched &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        watched_gone = true;
        sdl_backend::request_quit();
        return 0;
    }
    return previous != nullptr ? previous(display, error) : 0;
}

// Called by Xlib when the connection breaks (the server went away, or the
// connection could not get memory); Xlib ends the process if it returns, so
// it does not. Nothing of X can be used any more.
int on_io_error(Display*) {
    // errno tells the reason only when memory ran out; when the server
    // went away it holds whatever the last read left (EAGAIN, EPIPE).
    if (errno == ENOMEM) {
        std::fprintf(stderr, "%s: lost the connection to the display server: %s\n",
                     sdl_backend::PROGRAM_NAME, std::strerror(ENOMEM));
    } else {
        std::fprintf(stderr, "%s: lost the connection to the display server\n",
                     sdl_backend::PROGRAM_NAME);
    }
    std::_Exit(EXIT_FAILURE);
}

} // namespace

namespace sdl_backend {

// Process-wide in Xlib: in place before SDL opens its connection.
void watch_display_connection() { XSetIOErrorHandler(on_io_error); }

void watch_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return; // Wayland or KMS/DRM: nothing of X to watch
    }
    watched = info.info.x11.window;
    watched_gone = false;
    const XErrorHandler before = XSetErrorHandler(on_error);
    if (before != on_error) {
        previous = before;
    }
}

bool window_lost() { return watched_gone; }

} // namespace sdl_backend

#else

namespace sdl_backend {

void watch_display_connection() {}
void watch_window(SDL_Window*) {}
bool window_lost() { return false; }

} // namespace sdl_backend

#endif

#include "backends/x11/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace x11 {

namespace {

const char* program = "tilewave"; // the name before each message
Window watched;                   // the window drawn into, 0 before there is one
bool watched_gone;                // an error said it no longer exists
XErrorHandler previous;           // the handler installed before ours (SDL's, Xlib's)

// Called by Xlib for each error reply. A window or drawable error about the
// watched window means it was destroyed from outside. From then on the
// program only ends, and what SDL still does with the vanished window fails
// in turn: queries name the window they could not look up (0 or a stale
// value), a GC made on it is never made and freeing it fails. Those errors
// are expected and ignored. SDL reads the window's place on the screen
// from its parent, the frame the window manager puts around it (the parent
// asked for, then coordinates translated from it); the manager destroys the
// frame as it lets the window go (destroyed from outside, or the manager
// ending), and a frame gone between the two requests says nothing of the
// window: ignored too. Any other error goes to the handler before ours.
int on_error(Display* display, XErrorEvent* error) {
    if (watched_gone) {
        return 0;
    }
    if (watched != 0 && error->resourceid == watched &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        watched_gone = true;
        return 0;
    }
    if (watched != 0 && error->error_code == BadWindow &&
        error->request_code == X_TranslateCoords) {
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
        std::fprintf(stderr, "%s: lost the connection to the display server: %s\n", program,
                     std::strerror(ENOMEM));
    } else {
        std::fprintf(stderr, "%s: lost the connection to the display server\n", program);
    }
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void watch_connection(const char* program_name) {
    program = program_name;
    XSetIOErrorHandler(on_io_error);
    // A request written after the server has gone (on a busy machine, before
    // the end of the connection is read) fails with EPIPE and reaches the
    // handler above, instead of SIGPIPE ending the process without a word.
    // A line for a standard error whose reader has gone is then lost, not
    // the program.
    std::signal(SIGPIPE, SIG_IGN);
}

void watch_window(unsigned long id) {
    // The same window again (a given one, once SDL has it) stays gone if it
    // went; a new one (made anew for OpenGL) is there.
    if (id != watched) {
        watched = id;
        watched_gone = false;
    }
    const XErrorHandler before = XSetErrorHandler(on_error);
    if (before != on_error) {
        previous = before;
    }
}

bool window_gone() { return watched_gone; }

bool display_opens() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

const char* unreachable_display() {
    static char reason[256];
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        return "$DISPLAY is not set: run it in a graphical session, or set DISPLAY to an X "
               "server's display (DISPLAY=:0)";
    }
    // The name as it can go into one line: printable ASCII, cut short.
    char shown[64];
    std::size_t length = 0;
    for (; name[length] != '\0' && length + 1 < sizeof shown; ++length) {
        const unsigned char c = static_cast<unsigned char>(name[length]);
        shown[length] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    shown[length] = '\0';
    std::snprintf(reason, sizeof reason,
                  "no X server can be reached at $DISPLAY '%s%s': start it, or set DISPLAY to "
                  "one that runs",
                  shown, name[length] != '\0' ? "..." : "");
    return reason;
}

} // namespace x11

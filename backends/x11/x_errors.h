// What the X server tells a program about faults it did not cause: the
// window it draws into destroyed from outside (by xdotool windowclose, or by
// xscreensaver taking its window away), and a lost connection to the server.
// Xlib's own handlers print several lines and exit 1 in both cases.
#pragma once

namespace x11 {

// Process-wide in Xlib, and so in place before the first connection: a lost
// connection to the X server becomes one line on standard error, starting
// with `program_name`, and exit status 1, also when a request is written to
// the server after it has gone (SIGPIPE is ignored from here on).
void watch_connection(const char* program_name);

// From now on an error that says window `id` no longer exists (BadWindow or
// BadDrawable about it) marks it gone, and every later error is taken as
// the vanished window's too. Coordinates that cannot be translated from a
// window that is gone (the frame around `id`) are ignored; any other error
// goes to the handler before. A call with another id watches that one
// instead, with the same handler.
void watch_window(unsigned long id);

// True once the watched window is known to be gone: nothing more is to be
// drawn into it or asked of it.
bool window_gone();

// Whether a connection to $DISPLAY opens now (it is closed again).
bool display_opens();

// Why no display could be opened, for "PROGRAM: cannot open the display: "
// to go before: $DISPLAY and its value, and what to do, in one line.
const char* unreachable_display();

} // namespace x11

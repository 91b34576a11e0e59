// The stop signals of both programs: SIGTERM (what xscreensaver sends),
// SIGINT and SIGHUP end the effect with status 0 at its next frame. The
// handler only stores a flag; the frame loop, which looks at it before each
// frame, does the rest, so the screen is closed and a window someone else
// made is left as it was found.
#include <csignal>
#include <initializer_list>

#include "backends/sdl/screen_control.h"

#if !defined(_WIN32)

namespace sdl_backend {

namespace {

volatile std::sig_atomic_t stopped = 0;

extern "C" void on_stop_signal(int) { stopped = 1; }

} // namespace

void catch_stop_signals(bool even_ignored) {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the loop sees the flag within one refresh.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        sigaction(number, nullptr, &before);
        // One ignored when the program started stays ignored (nohup, a
        // background job's SIGINT), unless the program has no other end.
        if (before.sa_handler == SIG_DFL || (even_ignored && before.sa_handler == SIG_IGN)) {
            sigaction(number, &action, nullptr);
        }
    }
}

bool stop_requested() { return stopped != 0; }

} // namespace sdl_backend

#else

namespace sdl_backend {

void catch_stop_signals(bool) {}

bool stop_requested() { return false; }

} // namespace sdl_backend

#endif

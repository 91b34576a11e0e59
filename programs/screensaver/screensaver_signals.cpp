// The stop signals of the screensaver: SIGTERM (what xscreensaver sends),
// SIGINT and SIGHUP end the effect with status 0 at its next frame. The
// handler only stores a flag; the frame loop, which looks at it before each
// frame, does the rest, so the window is left as it was found.
#include <csignal>

#include "programs/screensaver/screensaver.h"

#if !defined(_WIN32)

namespace saver {

namespace {

volatile std::sig_atomic_t stopped = 0;

extern "C" void on_stop_signal(int) { stopped = 1; }

} // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the loop sees the flag within one refresh.
    action.sa_flags = SA_RESTART;
    // Caught even when ignored at the start (a background job of a script
    // has SIGINT ignored): a hack has no other way to be ended.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

bool stop_requested() { return stopped != 0; }

} // namespace saver

#else

namespace saver {

void catch_stop_signals() {}

bool stop_requested() { return false; }

} // namespace saver

#endif

// The stop signals: on POSIX SIGINT, SIGTERM and SIGHUP through sigaction,
// held back while files go into place. On Windows Ctrl+C (SIGINT),
// Ctrl+Break (SIGBREAK) and SIGTERM through the C runtime's signal; nothing
// can be held back there, so a signal that comes while files go into place
// is noted and the run takes them back.
#include "output/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace capture {

namespace {

#if defined(_WIN32)
constexpr int STOP_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};
#else
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
#endif

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t temporaries = 0;

// Async-signal-safe: stores two flags and may call _exit, nothing else.
extern "C" void on_stop_signal(int number) {
    received = number;
    if (temporaries == 0) {
        _exit(128 + number);
    }
}

#if !defined(_WIN32)
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : STOP_SIGNALS) {
        sigaddset(&set, number);
    }
    return set;
}
#endif

} // namespace

int stop_signal() { return received; }

void set_temporaries_exist(bool exist) { temporaries = exist ? 1 : 0; }

#if defined(_WIN32)

void catch_stop_signals() {
    for (int number : STOP_SIGNALS) {
        std::signal(number, on_stop_signal);
    }
}

bool stop_signal_pending() { return false; }

void hold_stop_signals() {}

void release_stop_signals() {}

#else

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = stop_set(); // one handler at a time
    // Restart interrupted calls: a write to a regular file is not cut short,
    // and the run looks at the flag itself.
    action.sa_flags = SA_RESTART;
    for (int number : STOP_SIGNALS) {
        struct sigaction before {};
        // A signal ignored from the start stays ignored (nohup).
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(number, &action, nullptr);
    }
}

bool stop_signal_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (int number : STOP_SIGNALS) {
        if (sigismember(&pending, number) == 1) {
            return true;
        }
    }
    return false;
}

void hold_stop_signals() {
    const sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_stop_signals() {
    const sigset_t set = stop_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

#endif

} // namespace capture

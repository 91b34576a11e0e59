// The stop signals: on POSIX every signal whose default action ends the
// process, through sigaction, held back while files go into place. On
// Windows Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and SIGTERM through the C
// runtime's signal; nothing can be held back there, so a signal that comes
// while files go into place is noted and the run takes them back.
#include "output/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace capture {

namespace {

#if defined(_WIN32)
constexpr int STOP_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};
#else
// Every signal that ends the process by default, but for three kinds:
// SIGKILL, which no handler sees; SIGXFSZ, which is ignored so that a write
// past the file-size limit fails with EFBIG and takes the path of any failed
// write; and the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT,
// SIGSYS), after which a handler cannot return to the run. SIGPIPE is one:
// with nothing to remove, a reader gone from a pipe ends the run quietly
// with 128 + 13, as it ends any program that writes to a pipe. The
// real-time signals, whose numbers are known only when the program runs,
// join them in for_each_stop_signal.
constexpr int STOP_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls `each` with every stop signal's number, the real-time ones last.
template <typename Each> void for_each_stop_signal(Each each) {
    for (int number : STOP_SIGNALS) {
        each(number);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        each(number);
    }
#endif
}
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
    for_each_stop_signal([&set](int number) { sigaddset(&set, number); });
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
    for_each_stop_signal([&action](int number) {
        struct sigaction before {};
        // A signal ignored from the start stays ignored (nohup).
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            return;
        }
        sigaction(number, &action, nullptr);
    });
    std::signal(SIGXFSZ, SIG_IGN); // past the file-size limit, a write fails with EFBIG
}

bool stop_signal_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    bool any = false;
    for_each_stop_signal([&](int number) { any = any || sigismember(&pending, number) == 1; });
    return any;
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

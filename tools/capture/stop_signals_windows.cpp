// Windows: Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and SIGTERM, caught with
// the C runtime's signal. Nothing can be held back: a signal that comes
// while files go into place is noted, and the run takes them back.
#include <unistd.h>

#include <csignal>

#include "tools/capture/stop_signals.h"

namespace capture {

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};

volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t temporaries = 0;

extern "C" void on_stop_signal(int number) {
    received = number;
    if (temporaries == 0) {
        _exit(128 + number);
    }
}

} // namespace

void catch_stop_signals() {
    for (int number : STOP_SIGNALS) {
        std::signal(number, on_stop_signal);
    }
}

int stop_signal() { return received; }

bool stop_signal_pending() { return false; }

void set_temporaries_exist(bool exist) { temporaries = exist ? 1 : 0; }

void hold_stop_signals() {}

void release_stop_signals() {}

} // namespace capture

// The stop signals of both programs: SIGTERM (what xscreensaver sends),
// SIGINT and SIGHUP end the effect with status 0 at its next frame. The
// handler only stores a flag (and under TILEWAVE_DEBUG_STOP writes one
// line); the frame loop, which looks at the flag before each frame, does the
// rest, so the screen is closed and a window someone else made is left as it
// was found.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "backends/sdl/screen_control.h"

#if !defined(_WIN32)

#include <time.h>
#include <unistd.h>

namespace sdl_backend {

namespace {

volatile std::sig_atomic_t stopped = 0;
volatile std::sig_atomic_t reported = 0; // the first stop signal's line is written
bool report_signals;                     // TILEWAVE_DEBUG_STOP is set
char report_prefix[128];                 // "PROGRAM: pid N: stop signal "

// Appends the decimal digits of `value`, `width` of them at least.
char* put_number(char* at, long long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 || count < width);
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

// The line, written from the handler with only async-signal-safe calls,
// so that it is there even if the program never gets as far as its end.
void report(int number) {
    timespec at{};
    clock_gettime(CLOCK_REALTIME, &at);
    char line[192];
    char* end = line;
    for (const char* c = report_prefix; *c != '\0'; ++c) {
        *end++ = *c;
    }
    end = put_number(end, number, 1);
    for (const char* c = " at "; *c != '\0'; ++c) {
        *end++ = *c;
    }
    end = put_number(end, at.tv_sec, 1);
    *end++ = '.';
    end = put_number(end, at.tv_nsec, 9);
    *end++ = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, end - line);
}

extern "C" void on_stop_signal(int number) {
    if (report_signals && reported == 0) {
        reported = 1;
        report(number);
    }
    stopped = 1;
}

} // namespace

void catch_stop_signals(bool even_ignored) {
    // With TILEWAVE_DEBUG_STOP set, the first stop signal is one line on
    // standard error with the process, the signal and when it came (the
    // system clock): a test times the end from the signal itself.
    report_signals = std::getenv("TILEWAVE_DEBUG_STOP") != nullptr;
    std::snprintf(report_prefix, sizeof report_prefix, "%s: pid %ld: stop signal ",
                  screen_setup().program_name, static_cast<long>(getpid()));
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

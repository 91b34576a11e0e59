// tilewave-capture: renders frames of the effect on the headless backend, as
// fast as they compute, and writes them as PNG, GIF, YUV4MPEG2, raw indices
// or MP4, WebM and Matroska video (capture/capture.h).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "capture/capture.h"
#include "capture/options.h"
#include "output/file_system.h"
#include "output/messages.h"
#include "output/stop_signals.h"
#include "programs/capture/unicode_arguments.h"

int main(int argc, char** argv) {
    capture::use_unicode_arguments(argc, argv);
    // Out of memory is one line and status 3, not std::bad_alloc, whose throw
    // needs memory of its own and, without it, aborts the process.
    std::set_new_handler(capture::out_of_memory);
    capture::catch_stop_signals();
    capture::ParsedOptions parsed = capture::parse_options(argc, argv);
    if (parsed.options.help) {
        std::fputs(capture::usage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("tilewave-capture " TILEWAVE_VERSION);
        return 0;
    }
    std::string message = parsed.error;
    int status = capture::EXIT_BAD_INPUT;
    if (message.empty()) {
        parsed.options.progress_allowed = capture::file_system::is_terminal(STDERR_FILENO);
        status = capture::run_capture(parsed.options, message);
    }
    if (!message.empty()) {
        capture::say(message);
    }
    return status;
}

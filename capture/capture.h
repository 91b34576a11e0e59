// A capture run: the effect's frames on the headless backend, from the start
// the options give, written in the options' format as they are made, the
// files put in place only when the last is written.
#pragma once

#include <string>

#include "capture/options.h"

namespace capture {

// The name that starts each of the tool's messages.
inline constexpr const char* PROGRAM_NAME = "tilewave-capture";

// Exit statuses besides 0 (every frame written) and 128 + N (signal N).
inline constexpr int EXIT_BAD_INPUT = 2; // a bad command line, or an output it cannot write
inline constexpr int EXIT_OUT_OF_MEMORY = 3;

// Runs the capture the options describe and returns its exit status: 0 when
// every frame is written, EXIT_BAD_INPUT with `message` saying why (one line
// naming the file and the reason), or 128 + N after stop signal N. Out of
// memory ends the process (out_of_memory). Nothing of a run that does not
// return 0 stays behind.
int run_capture(const Options& options, std::string& message);

} // namespace capture

// Runs tilewave-capture to its end, as a program or in the test's own
// process through the library, and checks how it refuses bad input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/options.h"
#include "tests/support/process.h"

inline ProcessResult run_capture(std::vector<std::string> args) {
    args.insert(args.begin(), CAPTURE_PROGRAM);
    return run_process(args);
}

// The capture with `args` run here, through the library, as the program runs
// it: the exit status, and the message the program prints on standard
// error. Tests of a format's contents run here; tests of the program
// (signals, what reaches the terminal, standard output) run the program.
inline ProcessResult capture_here(std::vector<std::string> args) {
    std::vector<const char*> argv = {"tilewave-capture"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    const capture::ParsedOptions parsed =
        capture::parse_options(static_cast<int>(argv.size()), argv.data());
    ProcessResult result;
    result.started = true;
    std::string message = parsed.error;
    result.exit_status = 2;
    if (message.empty()) {
        result.exit_status = capture::run_capture(parsed.options, message);
    }
    if (!message.empty()) {
        result.err = "tilewave-capture: " + message + "\n";
    }
    return result;
}

// Runs the capture with `args` (through `run`: the program, or here), which
// must refuse it: exit status 2, nothing on standard output, and one line on
// standard error that names the program and holds `reason`. Returns the
// arguments as a failure message shows them.
inline std::string expect_refused(const std::vector<std::string>& args, const std::string& reason,
                                  ProcessResult (*run)(std::vector<std::string>) = run_capture) {
    const ProcessResult r = run(args);
    std::string shown;
    for (const auto& a : args) {
        shown += " '" + a + "'";
    }
    EXPECT_EQ(r.exit_status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind("tilewave-capture: ", 0), 0u) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << shown << ": " << r.err;
    return shown;
}

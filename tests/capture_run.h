// Runs tilewave-capture to its end, and checks how it refuses bad input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/process.h"

inline ProcessResult run_capture(std::vector<std::string> args) {
    args.insert(args.begin(), CAPTURE_PROGRAM);
    return run_process(args);
}

// Runs the capture with `args`, which it must refuse: exit status 2, nothing
// on standard output, and one line on standard error that names the program.
// Returns the arguments as a failure message shows them.
inline std::string expect_refused(const std::vector<std::string>& args) {
    const ProcessResult r = run_capture(args);
    std::string shown;
    for (const auto& a : args) {
        shown += " '" + a + "'";
    }
    EXPECT_EQ(r.exit_status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind("tilewave-capture: ", 0), 0u) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    return shown;
}

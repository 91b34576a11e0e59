// Runs a program to its end, capturing what it writes. A program that cannot
// be started, or that is still running after the time limit (then killed),
// fails the calling test.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    bool started = false;   // false when pipe, fork or exec failed
    int exit_status = -1;   // -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timed_out = false; // killed after the time limit
    std::string out;
    std::string err;
};

inline constexpr double DEFAULT_PROCESS_LIMIT_S = 60.0;

// argv[0] is the program's path (not looked up in PATH).
ProcessResult run_process(const std::vector<std::string>& argv,
                          double limit_s = DEFAULT_PROCESS_LIMIT_S);

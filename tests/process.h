// Runs a program to its end, capturing what it writes.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exit_status = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

ProcessResult run_process(const std::vector<std::string>& argv);

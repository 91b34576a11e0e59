// Runs a program to its end, capturing what it writes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessResult {
    int exit_status = -1; // -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// How the child starts: limits and umask set before exec, and standard output
// a pipe whose reader is gone (every write fails with EPIPE).
struct ProcessSetup {
    rlim_t address_space = 0; // bytes; 0: no limit set
    rlim_t file_size = 0;     // bytes; 0: no limit set (SIGXFSZ ignored when set)
    int umask = -1;           // -1: inherited
    bool stdout_reader_closed = false;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessSetup& setup = {});

// Starts a program with standard output and standard error to the files
// given; returns its pid. wait_process waits for it to end.
pid_t start_process(const std::vector<std::string>& argv, const std::string& out_path,
                    const std::string& err_path, const ProcessSetup& setup = {});
ProcessResult wait_process(pid_t pid);

// Runs a program to its end, capturing what it writes. A program that cannot
// be started, or that is still running after the time limit (then killed),
// fails the calling test.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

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

// How the child starts: stop signals (SIGINT, SIGTERM, SIGHUP) at their
// defaults or SIGHUP ignored, limits and umask set before exec, and standard
// output a pipe whose reader is gone (every write fails with EPIPE).
struct ProcessSetup {
    rlim_t address_space = 0; // bytes; 0: no limit set
    rlim_t file_size = 0;     // bytes; 0: no limit set (SIGXFSZ ignored when set)
    int umask = -1;           // -1: inherited
    bool stdout_reader_closed = false;
    bool hangup_ignored = false; // SIGHUP ignored, as under nohup
};

// argv[0] is the program's path (not looked up in PATH).
ProcessResult run_process(const std::vector<std::string>& argv,
                          double limit_s = DEFAULT_PROCESS_LIMIT_S, const ProcessSetup& setup = {});

// Starts a program with standard output and standard error to the files
// given, and returns its pid (-1 when fork fails); wait_process reaps it.
pid_t start_process(const std::vector<std::string>& argv, const std::string& out_path,
                    const std::string& err_path, const ProcessSetup& setup = {});
ProcessResult wait_process(pid_t pid);

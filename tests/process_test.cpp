// The run helper every process test stands on: a program that cannot start,
// hangs, or dies from a signal is reported as such, and nothing leaks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

ProcessResult result; // EXPECT_NONFATAL_FAILURE takes no local variables

TEST(RunProcess, AProgramThatCannotStartFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(result = run_process({"/nonexistent/program", "x"}),
                            "cannot start /nonexistent/program x: No such file or directory");
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.exit_status, -1) << "not mistaken for an exit status";
}

TEST(RunProcess, AHungProgramIsKilledAtTheLimitAndFailsTheTest) {
    // Running with its output open, and running with its output closed.
    static const char* script;
    for (const char* s : {"echo started; exec sleep 30", "exec >&- 2>&-; exec sleep 30"}) {
        script = s;
        EXPECT_NONFATAL_FAILURE(result = run_process({"/bin/sh", "-c", script}, 0.3),
                                "was still running after 0.3 s and was killed");
        EXPECT_TRUE(result.timed_out) << script;
        EXPECT_EQ(result.signal, SIGKILL) << script;
        EXPECT_EQ(result.exit_status, -1) << script;
    }
    EXPECT_EQ(result.out, "") << "its output was closed";
    script = "echo started; exec sleep 30";
    EXPECT_NONFATAL_FAILURE(result = run_process({"/bin/sh", "-c", script}, 0.3), "was killed");
    EXPECT_EQ(result.out, "started\n") << "what it wrote before the limit is kept";
}

TEST(RunProcess, ExitStatusAndSignalAreTold) {
    const ProcessResult exited = run_process({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(exited.started);
    EXPECT_EQ(exited.exit_status, 3);
    EXPECT_EQ(exited.signal, 0);
    EXPECT_EQ(exited.out, "out\n");
    EXPECT_EQ(exited.err, "err\n");
    const ProcessResult killed = run_process({"/bin/sh", "-c", "kill -SEGV $$"});
    EXPECT_EQ(killed.exit_status, -1);
    EXPECT_EQ(killed.signal, SIGSEGV);
    EXPECT_FALSE(killed.timed_out);
}

// A process left behind that holds the output open does not keep the helper
// waiting: the program's end is its exit, not the end of its output.
TEST(RunProcess, EndsWhenTheProgramEndsEvenIfItsOutputStaysOpen) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = run_process({"/bin/sh", "-c", "sleep 60 & echo $!"}, 30.0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.out.empty());
    kill(std::stoi(r.out), SIGKILL);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    // Ending at the limit would take 30 s; the program itself takes
    // milliseconds.
    EXPECT_LT(took.count(), 20.0);
}

// The program sees each pipe once, as its standard output and error: no
// other descriptor of the helper's pipes reaches it.
TEST(RunProcess, TheProgramHoldsNoOtherEndOfItsPipes) {
    const ProcessResult r = run_process(
        {"/bin/sh", "-c", "cd /proc/$$/fd && for f in *; do echo \"$f $(readlink $f)\"; done"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string fd;
    std::string target;
    std::string out_pipe;
    std::string err_pipe;
    std::vector<std::string> targets;
    while (lines >> fd && std::getline(lines, target)) {
        targets.push_back(target);
        (fd == "1" ? out_pipe : fd == "2" ? err_pipe : target) = target;
    }
    ASSERT_EQ(out_pipe.find(" pipe:"), 0u) << r.out;
    ASSERT_EQ(err_pipe.find(" pipe:"), 0u) << r.out;
    EXPECT_EQ(std::count(targets.begin(), targets.end(), out_pipe), 1) << r.out;
    EXPECT_EQ(std::count(targets.begin(), targets.end(), err_pipe), 1) << r.out;
}

TEST(RunProcess, LeavesNoDescriptorOpen) {
    const int before = open_descriptors();
    run_process({"/bin/true"});
    run_process({"/bin/sh", "-c", "kill -KILL $$"});
    EXPECT_NONFATAL_FAILURE(run_process({"/nonexistent/program"}), "cannot start");
    EXPECT_NONFATAL_FAILURE(run_process({"/bin/sleep", "30"}, 0.2), "was killed");
    EXPECT_EQ(open_descriptors(), before);
}

} // namespace

#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

void close_all(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::string shown(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text.append(a, 0, 200);
    }
    return text;
}

// In the child, before exec; async-signal-safe calls only. The stop signals
// are caught or default there even when the test itself runs with them
// ignored (a background job of a script).
void apply(const ProcessSetup& setup) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        signal(number, SIG_DFL);
    }
    if (setup.hangup_ignored) {
        signal(SIGHUP, SIG_IGN); // as nohup starts a program
    }
    if (setup.address_space != 0) {
        const rlimit limit{setup.address_space, setup.address_space};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.file_size != 0) {
        const rlimit limit{setup.file_size, setup.file_size};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    }
    if (setup.umask >= 0) {
        umask(static_cast<mode_t>(setup.umask));
    }
}

// The argument vector execv takes: argv's strings, then a null pointer. Made
// before fork, since the child may only make async-signal-safe calls.
std::vector<char*> exec_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

} // namespace

ProcessResult run_process(const std::vector<std::string>& argv, double limit_s,
                          const ProcessSetup& setup) {
    ProcessResult result;
    if (argv.empty()) {
        ADD_FAILURE() << "run_process: no program";
        return result;
    }
    // Close-on-exec everywhere: the child keeps only what dup2 gives it as
    // standard output and error, and the exec report pipe closes itself
    // when exec succeeds.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int exec_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
        pipe2(exec_pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        close_all({out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], exec_pipe[0], exec_pipe[1]});
        ADD_FAILURE() << "cannot start " << shown(argv) << ": pipe: " << std::strerror(error);
        return result;
    }
    std::vector<char*> args = exec_arguments(argv);

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (dup2(out_pipe[1], STDOUT_FILENO) < 0 || dup2(err_pipe[1], STDERR_FILENO) < 0) {
            const int error = errno;
            (void)!write(exec_pipe[1], &error, sizeof error);
            _exit(127);
        }
        apply(setup);
        execv(args[0], args.data());
        const int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    const int fork_error = errno;
    close_all({out_pipe[1], err_pipe[1], exec_pipe[1]});
    if (setup.stdout_reader_closed) {
        close(out_pipe[0]); // the child's writes to standard output fail with EPIPE
        out_pipe[0] = -1;
    }
    if (pid < 0) {
        close_all({out_pipe[0], err_pipe[0], exec_pipe[0]});
        ADD_FAILURE() << "cannot start " << shown(argv) << ": fork: " << std::strerror(fork_error);
        return result;
    }

    // The exec report: end of file when exec succeeded, an errno when not.
    int exec_error = 0;
    ssize_t got;
    do {
        got = read(exec_pipe[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(exec_pipe[0]);
    result.started = got == 0;

    // Read both pipes until the program has ended and they are drained, or
    // until the time limit. The end is seen by waitpid, not by end of file
    // alone: a program that closes its output, or leaves a process behind
    // that holds it, is still waited for only until the limit.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(limit_s));
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int status = 0;
    bool ended = false;
    bool reaped = false;
    for (;;) {
        if (!ended) {
            const pid_t waited = waitpid(pid, &status, WNOHANG);
            reaped = waited == pid;
            ended = reaped || (waited < 0 && errno != EINTR);
            if (ended && !reaped) {
                ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            }
            if (ended) {
                // Whatever it wrote is in the pipes now: read it without waiting.
                for (const pollfd& f : fds) {
                    if (f.fd >= 0) {
                        fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) | O_NONBLOCK);
                    }
                }
            }
        }
        if (fds[0].fd < 0 && fds[1].fd < 0 && ended) {
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (ended && left <= 0) {
            break; // ended, and a process left behind keeps writing
        }
        if (!ended && left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            pid_t waited;
            do {
                waited = waitpid(pid, &status, 0);
            } while (waited < 0 && errno == EINTR);
            reaped = waited == pid;
            break;
        }
        if (fds[0].fd < 0 && fds[1].fd < 0) {
            usleep(10'000); // output closed, program still running
            continue;
        }
        const int ready = poll(fds, 2, ended ? 0 : static_cast<int>(std::min<long long>(left, 50)));
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        bool drained = ended && ready <= 0;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                char buffer[65536];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                } else if (errno == EAGAIN) {
                    drained = true; // a process left behind holds it open
                }
            }
        }
        if (drained) {
            break;
        }
    }
    close_all({fds[0].fd, fds[1].fd});
    if (reaped && WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (reaped && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (!result.started) {
        ADD_FAILURE() << "cannot start " << shown(argv) << ": " << std::strerror(exec_error);
        result.exit_status = -1;
    } else if (result.timed_out) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", limit_s);
        ADD_FAILURE() << shown(argv) << " was still running after " << limit
                      << " s and was killed; standard error so far: " << result.err.substr(0, 2000);
    }
    return result;
}

pid_t start_process(const std::vector<std::string>& argv, const std::string& out_path,
                    const std::string& err_path, const ProcessSetup& setup) {
    std::vector<char*> args = exec_arguments(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        apply(setup);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

ProcessResult wait_process(pid_t pid) {
    ProcessResult result;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    result.started = waited == pid;
    if (result.started && WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (result.started && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

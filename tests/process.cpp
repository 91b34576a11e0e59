/*
 * Runs a program in a forked child, either to its end with its output collected through pipes, or
 * alongside the caller with its output sent to files. In the second case start_process hands back
 * a pid, which wait_process later turns into a result. Both ways redirect the output first, then
 * apply the setup, then exec, so the program starts with its limits and signal settings already in
 * force.
 */
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// In the child, before exec. Stop signals are caught or default there, even
// when the test itself runs with them ignored (a background job of a script).
void apply(const ProcessSetup& setup) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(number, SIG_DFL);
    }
    // Zero means no limit here and for the file size; resource limits carry over exec to the
    // program.
    if (setup.address_space != 0) {
        const rlimit limit{setup.address_space, setup.address_space};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.file_size != 0) {
        const rlimit limit{setup.file_size, setup.file_size};
        setrlimit(RLIMIT_FSIZE, &limit);
        // An ignored signal stays ignored across exec, so this reaches the program too.
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    }
    // Negative leaves the mask as inherited, because 0 is itself a valid mask.
    if (setup.umask >= 0) {
        umask(static_cast<mode_t>(setup.umask));
    }
}

[[noreturn]] void exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be flushed twice.
    _exit(127);
}

// Exactly one field tells the ending: exit 3 gives status 3 and signal 0, death by SIGKILL gives
// -1 and 9.
void set_status(ProcessResult& result, int status) {
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessSetup& setup) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        return {};
    }
    // Closed before the fork so that neither process holds a read end: the program's writes to
    // stdout then meet a broken pipe.
    if (setup.stdout_reader_closed) {
        close(out_pipe[0]);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if (!setup.stdout_reader_closed) {
            close(out_pipe[0]);
        }
        close(err_pipe[0]);
        apply(setup);
        exec(argv);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult result;
    // poll skips an entry whose descriptor is -1.
    pollfd fds[2] = {{setup.stdout_reader_closed ? -1 : out_pipe[0], POLLIN, 0},
                     {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = setup.stdout_reader_closed ? 1 : 2;
    // Both pipes are drained together and before waitpid: a program blocked on a full pipe would
    // never exit.
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; read returns what is left first,
            // then 0, which retires the entry.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_count;
                }
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    set_status(result, status);
    return result;
}

pid_t start_process(const std::vector<std::string>& argv, const std::string& out_path,
                    const std::string& err_path, const ProcessSetup& setup) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before apply, so the setup's umask does not alter the mode of these files.
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) {
            // Distinct from the 127 of a failed exec.
            _exit(126);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        apply(setup);
        exec(argv);
    }
    return pid;
}

ProcessResult wait_process(pid_t pid) {
    ProcessResult result;
    int status = 0;
    // If the wait fails, the result keeps its default values.
    if (waitpid(pid, &status, 0) == pid) {
        set_status(result, status);
    }
    return result;
}

// tilewave-capture under faults: a folder in the way, a full or limited file,
// a closed pipe, a stop signal at a set moment, a device, a FIFO, a link, an
// address-space limit. Every run either writes everything or leaves the
// folder as it was, and says why in one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture_run.h"
#include "tests/support/helpers.h"
#include "tests/support/process.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
// Name -> what is there: a short file's contents, a long one's size and hash,
// "<folder>", "-> target" for a link.
using Listing = std::map<std::string, std::string>;

constexpr int N = 64000;
// Caps what a run that should have stopped can write, so that a fault in
// the signal handling fails a test instead of filling the disk.
constexpr rlim_t FILE_SIZE_CAP = 256u << 20;

// A long file as its size and FNV-1a hash, so that a failure prints short.
std::string digest(const std::string& contents) {
    if (contents.size() <= 64) {
        return contents;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : contents) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return std::to_string(contents.size()) + " bytes, hash " + std::to_string(hash);
}

std::vector<std::string> with_capture(std::vector<std::string> args) {
    args.insert(args.begin(), CAPTURE_PROGRAM);
    return args;
}

ProcessResult capture(const std::vector<std::string>& args, const ProcessSetup& setup = {}) {
    return run_process(with_capture(args), DEFAULT_PROCESS_LIMIT_S, setup);
}

std::string frame_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "f-%06d.png", number);
    return name;
}

// Whether `pid` has ended; reaps it into `result` if so.
bool ended(pid_t pid, ProcessResult& result) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        return false;
    }
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

// Waits up to 60 s for `pid` to end; ends it with SIGKILL after that.
ProcessResult wait_bounded(pid_t pid) {
    ProcessResult result;
    if (!wait_until([&] { return ended(pid, result); })) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "the capture did not end within 60 s";
    }
    return result;
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class CaptureFaults : public TestFolder {
  protected:
    void SetUp() override {
        TestFolder::SetUp();
        fs::create_directories(folder / "work");
    }

    // The folder the runs write to, and one beside it for the tests' own files.
    std::string at(const std::string& name) const { return (folder / "work" / name).string(); }
    std::string aside(const std::string& name) const { return (folder / name).string(); }

    Listing listing() const {
        Listing names;
        for (const auto& entry : fs::directory_iterator(folder / "work")) {
            const std::string name = entry.path().filename().string();
            names[name] = entry.is_directory()      ? "<folder>"
                          : entry.is_symlink()      ? "-> " + fs::read_symlink(entry).string()
                          : entry.is_regular_file() ? digest(read_file(entry.path()))
                                                    : "<special>";
        }
        return names;
    }
    int temporaries() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder / "work")) {
            count += entry.path().filename().string().find(".partial-") != std::string::npos;
        }
        return count;
    }
    bool has_temporary_of(const std::string& name) const {
        for (const auto& entry : fs::directory_iterator(folder / "work")) {
            if (entry.path().filename().string().starts_with("." + name + ".partial-")) {
                return true;
            }
        }
        return false;
    }
    // The user's files f-000000.png to f-000010.png.
    void put_user_files() const {
        for (int i = 0; i <= 10; ++i) {
            write_file(at(frame_name(i)), "the user's file " + std::to_string(i));
        }
    }
    pid_t start(const std::vector<std::string>& args, ProcessSetup setup = {}) const {
        if (setup.file_size == 0) {
            setup.file_size = FILE_SIZE_CAP;
        }
        return start_process(with_capture(args), aside("out.txt"), aside("err.txt"), setup);
    }
    std::string err() const { return read_file(aside("err.txt")); }
};

// A frame that cannot be written, at frame 50 of 400 or only when the files
// go into place: the run says why, and the earlier files stay as they were.
// 400 frames leave the test time enough, on a loaded machine too, to stop
// the run while it writes.
TEST_F(CaptureFaults, FailedSequenceLeavesEveryEarlierFileAsItWas) {
    for (const bool made_while_running : {false, true}) {
        SCOPED_TRACE(made_while_running ? "folder made while the run writes"
                                        : "folder there from the start");
        fs::remove_all(folder / "work");
        fs::create_directories(folder / "work");
        put_user_files();
        const std::vector<std::string> args = {"--count", "400", "-o", at("f-%06d.png")};
        Listing before;
        ProcessResult r;
        if (!made_while_running) {
            fs::create_directory(at(frame_name(50)));
            before = listing();
            const pid_t pid = start(args);
            r = wait_bounded(pid);
        } else {
            before = listing();
            before[frame_name(50)] = "<folder>";
            // Frame 50 is written under its temporary name; the folder then
            // takes its place before the files go in.
            const pid_t pid = start(args);
            ASSERT_TRUE(wait_until([&] { return has_temporary_of(frame_name(51)); }));
            ASSERT_EQ(kill(pid, SIGSTOP), 0);
            ASSERT_FALSE(fs::exists(at(frame_name(11)))) << "the run is still writing";
            fs::create_directory(at(frame_name(50)));
            ASSERT_EQ(kill(pid, SIGCONT), 0);
            r = wait_bounded(pid);
        }
        EXPECT_EQ(r.exit_status, 2);
        const std::string message = err();
        EXPECT_EQ(lines(message), 1) << message;
        // Found before its frame is written, or only when the files go in.
        const std::string reason = made_while_running ? "': Is a directory\n" : "': is a folder\n";
        EXPECT_NE(message.find("f-000050.png" + reason), std::string::npos) << message;
        EXPECT_EQ(temporaries(), 0);
        EXPECT_EQ(listing(), before);
    }
}

// Two runs of the same pattern at once: one fails after the other has put
// its frames in place, and leaves them whole; the other's temporaries are
// not touched by the failing run either.
TEST_F(CaptureFaults, ConcurrentRunsKeepEachOthersFiles) {
    const ProcessResult reference =
        capture({"--time", "9", "--count", "100", "-o", aside("reference-%06d.png")});
    ASSERT_EQ(reference.exit_status, 0) << reference.err;

    const pid_t failing = start({"--time", "5", "--count", "1000", "-o", at("f-%06d.png")});
    ASSERT_TRUE(wait_until([&] { return temporaries() >= 20; }));
    ASSERT_EQ(kill(failing, SIGSTOP), 0);
    const ProcessResult succeeding =
        capture({"--time", "9", "--count", "100", "-o", at("f-%06d.png")});
    ASSERT_EQ(succeeding.exit_status, 0) << succeeding.err;
    fs::create_directory(at(frame_name(500))); // in the way of the failing run only
    ASSERT_EQ(kill(failing, SIGCONT), 0);
    const ProcessResult failed = wait_bounded(failing);
    EXPECT_EQ(failed.exit_status, 2) << err();
    EXPECT_NE(err().find("f-000500.png': is a folder\n"), std::string::npos) << err();

    EXPECT_EQ(temporaries(), 0);
    const Listing after = listing();
    EXPECT_EQ(after.size(), 101u) << "100 frames and the folder";
    char name[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "reference-%06d.png", i);
        EXPECT_EQ(read_file(at(frame_name(i))), read_file(aside(name))) << frame_name(i);
    }
}

// Every signal whose default action ends the process but SIGKILL, SIGXFSZ
// (ignored: see FileSizeLimitIsAWriteError) and the faults, as signal(7)
// lists them for Linux; the real-time ones by their ends.
std::vector<std::pair<std::string, int>> stop_signals() {
    return {{"SIGHUP", SIGHUP},           {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
            {"SIGPIPE", SIGPIPE},         {"SIGALRM", SIGALRM},     {"SIGTERM", SIGTERM},
            {"SIGUSR1", SIGUSR1},         {"SIGUSR2", SIGUSR2},     {"SIGXCPU", SIGXCPU},
            {"SIGVTALRM", SIGVTALRM},     {"SIGPROF", SIGPROF},     {"SIGPOLL", SIGPOLL},
            {"SIGPWR", SIGPWR},           {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
            {"SIGRTMIN+1", SIGRTMIN + 1}, {"SIGRTMAX", SIGRTMAX}};
}

// Each stop signal in the middle of a capture: status 128 + the signal,
// nothing printed, nothing of the run left, earlier files intact.
TEST_F(CaptureFaults, StopSignalsLeaveNothingOfTheRunBehind) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int temporaries; // how many show that the run is well under way
    } outputs[] = {
        {"raw file", {"--count", "2000000", "--format", "raw", "-o", "out.raw"}, 1},
        {"gif file", {"--count", "2000000", "-o", "out.gif"}, 1},
        {"png sequence", {"--count", "2000000", "-o", "f-%06d.png"}, 30},
#ifdef TILEWAVE_VIDEO
        // The encoder's thread is stopped and the video dropped.
        {"mp4 file", {"--count", "2000000", "--size", "320x240", "-o", "out.mp4"}, 1},
        // Every encoder of a WebM's chunks, several at work by then.
        {"webm file", {"--count", "2000000", "--size", "320x240", "-o", "out.webm"}, 1},
        // SVT-AV1's threads too.
        {"av1 mp4 file",
         {"--count", "2000000", "--size", "320x240", "--codec", "av1", "-o", "out.mp4"},
         1},
#endif
    };
    for (const auto& [name, number] : stop_signals()) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(std::string(output.what) + ", " + name);
            fs::remove_all(folder / "work");
            fs::create_directories(folder / "work");
            put_user_files();
            write_file(at("out.raw"), "an earlier raw file");
            write_file(at("out.gif"), "an earlier gif");
            write_file(at("out.mp4"), "an earlier mp4");
            write_file(at("out.webm"), "an earlier webm");
            const Listing before = listing();
            std::vector<std::string> args = output.args;
            args.back() = at(args.back());
            const pid_t pid = start(args);
            ASSERT_TRUE(wait_until([&] { return temporaries() >= output.temporaries; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(kill(pid, number), 0);
            const ProcessResult r = wait_bounded(pid);
            EXPECT_EQ(r.exit_status, 128 + number) << err();
            EXPECT_EQ(err(), "");
            EXPECT_EQ(temporaries(), 0);
            EXPECT_EQ(listing(), before);
        }
    }
}

// A stop signal ignored from the start (SIGHUP under nohup, any of them
// through env --ignore-signal) stays ignored: the run goes on writing, and a
// SIGTERM after it still ends the run.
TEST_F(CaptureFaults, SignalsIgnoredAtTheStartStayIgnored) {
    const bool have_env = access("/usr/bin/env", X_OK) == 0;
    for (const int number : {SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGRTMIN}) {
        if (number != SIGHUP && !have_env) {
            continue; // only nohup's SIGHUP without env(1)
        }
        SCOPED_TRACE("signal " + std::to_string(number));
        fs::remove_all(folder / "work");
        fs::create_directories(folder / "work");
        put_user_files();
        const Listing before = listing();
        const std::vector<std::string> args = {"--count", "2000000", "-o", at("f-%06d.png")};
        pid_t pid = 0;
        if (number == SIGHUP) {
            pid = start(args, {.hangup_ignored = true});
        } else {
            std::vector<std::string> command = {"/usr/bin/env",
                                                "--ignore-signal=" + std::to_string(number)};
            command.push_back(CAPTURE_PROGRAM);
            command.insert(command.end(), args.begin(), args.end());
            pid = start_process(command, aside("out.txt"), aside("err.txt"),
                                {.file_size = FILE_SIZE_CAP});
        }
        ASSERT_TRUE(wait_until([&] { return temporaries() >= 5; }));
        ASSERT_EQ(kill(pid, number), 0);
        // Frames still being written after the signal, or the end of the run.
        const int seen = temporaries();
        ProcessResult r;
        bool ended_early = false;
        ASSERT_TRUE(wait_until([&] {
            ended_early = ended(pid, r);
            return ended_early || temporaries() >= seen + 30;
        }));
        EXPECT_FALSE(ended_early) << "ended by the ignored signal, status " << r.exit_status;
        if (!ended_early) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
            r = wait_bounded(pid);
            EXPECT_EQ(r.exit_status, 128 + SIGTERM) << err();
        }
        EXPECT_EQ(err(), "");
        EXPECT_EQ(temporaries(), 0);
        EXPECT_EQ(listing(), before);
    }
}

// With nothing to remove, a stop signal ends the run at once, also in the
// middle of a write that blocks on a pipe nobody reads.
TEST_F(CaptureFaults, StopSignalEndsABlockedWriteAtOnce) {
    const std::string fifo = aside("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // never read
    ASSERT_GE(reader, 0);
    const pid_t pid = start_process(with_capture({"--count", "1000", "--format", "raw", "-o", "-"}),
                                    fifo, aside("err.txt"), {});
    int buffered = 0;
    ASSERT_TRUE(wait_until([&] {
        return ioctl(reader, FIONREAD, &buffered) == 0 && buffered >= N; // pipe full: blocked
    }));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const ProcessResult r = wait_bounded(pid);
    EXPECT_EQ(r.exit_status, 128 + SIGTERM) << err();
    EXPECT_EQ(err(), "");
    close(reader);
}

bool is_char_device(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// A device, a FIFO or a link to one is written directly; a link to a file
// stays a link, and the file it points to is replaced in its own folder. The
// devices are the test's own: a fault here must not replace the system's.
TEST_F(CaptureFaults, DevicesFifosAndLinksAreWrittenThroughNotReplaced) {
    // A null device (where this machine lets root make one) and a link to it.
    if (mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fs::create_symlink(at("null"), at("to-null"));
        for (const char* name : {"null", "to-null"}) {
            const ProcessResult r = capture({"--count", "2", "--format", "raw", "-o", at(name)});
            EXPECT_EQ(r.exit_status, 0) << r.err;
        }
        EXPECT_TRUE(is_char_device(at("null")));
        EXPECT_TRUE(fs::is_symlink(at("to-null")));
        fs::remove(at("null"));
        fs::remove(at("to-null"));
    }

    // A link to standard output, as /dev/stdout is: the data goes down the pipe.
    fs::create_symlink("/proc/self/fd/1", at("stdout"));
    const ProcessResult to_stdout =
        capture({"--count", "2", "--format", "raw", "-o", at("stdout")});
    ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out.size(), 2u * N);
    EXPECT_TRUE(fs::is_symlink(at("stdout")));
    fs::remove(at("stdout"));

    // A FIFO and a link to it: the reader gets the frames.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", at("to-fifo"));
    for (const char* name : {"fifo", "to-fifo"}) {
        const pid_t pid = start({"--count", "3", "--format", "raw", "-o", at(name)});
        const std::string received = read_file(at("fifo"));
        EXPECT_EQ(wait_bounded(pid).exit_status, 0) << err();
        EXPECT_EQ(received.size(), 3u * N) << name;
    }
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_TRUE(fs::is_symlink(at("to-fifo")));

    // A link to a regular file in another folder.
    fs::create_directory(aside("elsewhere"));
    write_file(aside("elsewhere/real.png"), "the earlier picture");
    fs::create_symlink(aside("elsewhere/real.png"), at("link.png"));
    struct stat earlier {};
    ASSERT_EQ(stat(aside("elsewhere/real.png").c_str(), &earlier), 0);
    const ProcessResult through = capture({"-o", at("link.png")});
    ASSERT_EQ(through.exit_status, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(at("link.png")));
    struct stat replaced {};
    ASSERT_EQ(stat(aside("elsewhere/real.png").c_str(), &replaced), 0);
    EXPECT_NE(replaced.st_ino, earlier.st_ino) << "replaced whole, not rewritten in place";
    EXPECT_EQ(read_file(aside("elsewhere/real.png")).substr(1, 3), "PNG");
    EXPECT_EQ(std::distance(fs::directory_iterator(aside("elsewhere")), fs::directory_iterator()),
              1)
        << "no temporary left beside the target";

    const struct {
        std::vector<std::string> args;
        const char* reason;
    } refused[] = {
        {{"-o", at("dangling.png")}, "a symbolic link to a missing file"},
        {{"--count", "2", "--format", "png", "-o", at("fifo%d")}, "not a regular file"},
    };
    fs::create_symlink("missing.png", at("dangling.png"));
    fs::rename(at("fifo"), at("fifo0"));
    const Listing refused_before = listing();
    for (const auto& c : refused) {
        const ProcessResult r = capture(c.args);
        EXPECT_EQ(r.exit_status, 2) << c.reason;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(listing(), refused_before);
    }
    EXPECT_EQ(temporaries(), 0);
}

// A new file gets 0666 less the umask; a replaced file keeps its mode.
TEST_F(CaptureFaults, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
    const struct {
        int umask;
        int existing_mode; // -1: no file there before
        fs::perms expected;
    } cases[] = {
        {027, -1, fs::perms(0640)},
        {0, -1, fs::perms(0666)},
        {022, 0600, fs::perms(0600)},
        {077, 0664, fs::perms(0664)},
    };
    for (const auto& c : cases) {
        const std::string path = at("out.raw");
        fs::remove(path);
        if (c.existing_mode >= 0) {
            write_file(path, "earlier");
            fs::permissions(path, fs::perms(c.existing_mode));
        }
        ProcessSetup setup;
        setup.umask = c.umask;
        const ProcessResult r = capture({"-o", path}, setup);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(fs::status(path).permissions(), c.expected)
            << "umask " << c.umask << ", before " << c.existing_mode;
    }
}

// A file the user may not write is refused before any frame is made, as cp
// refuses it, and so is one the user may not replace in a sticky folder,
// naming the folder and the file's owner; root may write either, as cp
// does, and in a sticky folder the user replaces a file of its own, and any
// file in a folder of its own. The runs are the user nobody's where the
// tests run as root.
TEST_F(CaptureFaults, FilesTheUserMayNotReplaceAreRefused) {
    const bool root = geteuid() == 0;
    const std::vector<std::string> as_user =
        root ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                        "--clear-groups"}
             : std::vector<std::string>{};
    auto run_as_user = [&](std::vector<std::string> args) {
        args.insert(args.begin(), as_user.begin(), as_user.end());
        return run_process(args);
    };
    if (root) {
        ASSERT_EQ(chown(at("").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        fs::create_directory(aside("sticky"));
        ASSERT_EQ(chmod(aside("sticky").c_str(), 01777), 0);
        write_file(aside("sticky/b.png"), "root's file, writable by anyone");
        ASSERT_EQ(chmod(aside("sticky/b.png").c_str(), 0666), 0);
        // A user with no name: its number stands for it.
        write_file(aside("sticky/c.png"), "a file of user 12345's, writable by anyone");
        ASSERT_EQ(chmod(aside("sticky/c.png").c_str(), 0666), 0);
        ASSERT_EQ(chown(aside("sticky/c.png").c_str(), 12345, 12345), 0);
    }
    write_file(aside("source"), "a file to copy");
    for (const char* name : {"a.mp4", "a.png"}) {
        write_file(at(name), "the user's write-protected file");
        ASSERT_EQ(chmod(at(name).c_str(), 0444), 0);
        if (root) {
            ASSERT_EQ(chown(at(name).c_str(), 65534, 65534), 0);
        }
    }
    const Listing before = listing();
    struct Refusal {
        std::string path;
        std::string reason; // what follows the quoted path
        std::string end;    // how the line ends, after the folder cut short
    };
    const std::string sticky = "' cannot be replaced: /tmp/";
    const std::string owned = "/sticky is sticky and the file belongs to another user ";
    std::vector<Refusal> refusals = {{at("a.mp4"), "': Permission denied", ""},
                                     {at("a.png"), "': Permission denied", ""}};
    if (root) {
        refusals.push_back({aside("sticky/b.png"), sticky, owned + "(root)"});
        refusals.push_back({aside("sticky/c.png"), sticky, owned + "(user 12345)"});
    }
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        if (refusal.reason == "': Permission denied") {
            const ProcessResult cp = run_as_user({"/bin/cp", aside("source"), refusal.path});
            EXPECT_NE(cp.exit_status, 0) << "cp wrote it: " << cp.err;
        }
        // Two million frames: refused at the start, or this runs for hours.
        const bool video = refusal.path.ends_with(".mp4");
        for (const char* codec : video ? std::vector{"h264", "av1"} : std::vector{""}) {
            std::vector<std::string> args = {
                CAPTURE_PROGRAM, "--count", "2000000", "--format",  video ? "mp4" : "gif",
                "--size",        "320x240", "-o",      refusal.path};
            if (video) {
                args.insert(args.end(), {"--codec", codec});
            }
            const ProcessResult r = run_as_user(args);
            EXPECT_EQ(r.exit_status, 2) << codec;
            // The path, cut short in the middle, and the reason, on one line.
            const std::string name = fs::path(refusal.path).filename().string();
            EXPECT_EQ(lines(r.err), 1) << r.err;
            EXPECT_TRUE(r.err.starts_with("tilewave-capture: '/tmp/") &&
                        r.err.find("/" + name + refusal.reason) != std::string::npos &&
                        r.err.ends_with(refusal.end + "\n"))
                << r.err;
            EXPECT_EQ(listing(), before);
        }
    }
    if (root) {
        EXPECT_EQ(read_file(aside("sticky/b.png")), "root's file, writable by anyone");
        EXPECT_EQ(std::distance(fs::directory_iterator(aside("sticky")), fs::directory_iterator()),
                  2)
            << "no temporary left";
        // The user's own file in the sticky folder, and root's file in a
        // sticky folder of the user's: both replaced.
        write_file(aside("sticky/own.png"), "nobody's own file");
        ASSERT_EQ(chown(aside("sticky/own.png").c_str(), 65534, 65534), 0);
        fs::create_directory(aside("sticky-own"));
        ASSERT_EQ(chmod(aside("sticky-own").c_str(), 01777), 0);
        ASSERT_EQ(chown(aside("sticky-own").c_str(), 65534, 65534), 0);
        write_file(aside("sticky-own/root.png"), "root's file, writable by anyone");
        ASSERT_EQ(chmod(aside("sticky-own/root.png").c_str(), 0666), 0);
        for (const std::string& path : {aside("sticky/own.png"), aside("sticky-own/root.png")}) {
            const ProcessResult replaced = run_as_user({CAPTURE_PROGRAM, "-o", path});
            EXPECT_EQ(replaced.exit_status, 0) << path << ": " << replaced.err;
            EXPECT_EQ(read_file(path).substr(1, 3), "PNG") << path;
        }
        // Root writes the write-protected file, as cp does; it keeps its mode.
        const ProcessResult cp = run_process({"/bin/cp", aside("source"), at("a.png")});
        EXPECT_EQ(cp.exit_status, 0) << cp.err;
        const ProcessResult r =
            capture({"--count", "2", "--size", "320x240", "--format", "mp4", "-o", at("a.mp4")});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_file(at("a.mp4")).substr(4, 4), "ftyp");
        EXPECT_EQ(fs::status(at("a.mp4")).permissions(), fs::perms(0444));
    }
}

// The order of the calls that make a file durable, as strace sees them: the
// temporary synced, then renamed into place, then its folder synced.
TEST_F(CaptureFaults, FileSyncedBeforeTheRenameFolderAfter) {
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "no strace";
    }
    const ProcessResult r =
        run_process({"/usr/bin/strace", "-f", "-qq", "-s", "4096",
                     // LeakSanitizer cannot run under ptrace.
                     "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                     "trace=openat,fsync,renameat2,rename", "-e", "signal=none", "-o",
                     aside("trace.txt"), CAPTURE_PROGRAM, "--count", "2", "-o", at("f-%d.png")});
    if (r.exit_status != 0 && !fs::exists(at("f-1.png"))) {
        GTEST_SKIP() << "strace cannot trace here: " << r.err;
    }
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The descriptors of the temporaries and of the folder, and the order of
    // the calls on them.
    std::ifstream trace(aside("trace.txt"));
    std::vector<std::string> events;
    std::map<std::string, std::string> descriptor_of; // fd -> "temporary" or "folder"
    for (std::string line; std::getline(trace, line);) {
        const std::size_t equals = line.rfind("= ");
        const std::string result = equals == std::string::npos ? "" : line.substr(equals + 2);
        if (line.find("openat(") != std::string::npos &&
            line.find(".partial-") != std::string::npos) {
            descriptor_of[result.substr(0, result.find(' '))] = "temporary";
        } else if (line.find("openat(") != std::string::npos &&
                   line.find("O_DIRECTORY") != std::string::npos &&
                   line.find(fs::path(at("")).parent_path().string()) != std::string::npos) {
            descriptor_of[result.substr(0, result.find(' '))] = "folder";
        } else if (line.find("fsync(") != std::string::npos) {
            const std::size_t open = line.find("fsync(") + 6;
            const std::string fd = line.substr(open, line.find(')', open) - open);
            events.push_back("fsync " + descriptor_of[fd]);
        } else if (line.find("rename") != std::string::npos &&
                   line.find(".partial-") != std::string::npos && result.starts_with("0")) {
            events.push_back("rename");
        }
    }
    const std::vector<std::string> expected = {"fsync temporary", "fsync temporary", "rename",
                                               "rename", "fsync folder"};
    EXPECT_EQ(events, expected) << read_file(aside("trace.txt"));
}

// A failed write says, in one line, which file and why: the errno, not a
// library's guess. Nothing is left in the folder.
TEST_F(CaptureFaults, WriteErrorsNameThePathAndTheReason) {
    const struct {
        std::vector<std::string> args;
        ProcessSetup setup;
        std::string says;
    } cases[] = {
        {{"-o", "/dev/full"}, {}, "'/dev/full': No space left on device"},
        {{"-o", "/dev/full", "--format", "gif"}, {}, "'/dev/full': No space left on device"},
        // The scaled grey PNG through the same writer and libpng handlers.
        {{"--frame", "2000", "--size", "640x480", "-o", "/dev/full"},
         {},
         "'/dev/full': No space left on device"},
        {{"--frame", "2000", "--size", "640x480", "-o", at("big.png")},
         {.file_size = 20000},
         "big.png': File too large"},
        {{"-o", "/dev/full", "--format", "y4m"}, {}, "'/dev/full': No space left on device"},
        {{"-o", "/dev/full", "--format", "raw"}, {}, "'/dev/full': No space left on device"},
        {{"-o", at("big.png")}, {.file_size = 1000}, "big.png': File too large"},
        // A 5 KB frame: past the stream's buffer, the write fails inside libpng.
        {{"--time", "1000.414", "-o", at("big.png")},
         {.file_size = 2000},
         "big.png': File too large"},
        {{"--count", "20", "-o", at("big.gif")}, {.file_size = 20000}, "big.gif': File too large"},
        {{"-o", at("missing/out.png")}, {}, "out.png': No such file or directory"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = capture(c.args, c.setup);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("tilewave-capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(listing(), Listing{});
    }
}

// The command line that runs the capture under a file-size limit of
// `limit` bytes with SIGXFSZ at its default action, as a shell's ulimit -f
// leaves it; "" where the tools are missing.
std::vector<std::string> under_file_size_limit(rlim_t limit, std::vector<std::string> args) {
    if (access("/usr/bin/prlimit", X_OK) != 0 || access("/usr/bin/env", X_OK) != 0) {
        return {};
    }
    std::vector<std::string> command = {"/usr/bin/env", "--default-signal=XFSZ", "/usr/bin/prlimit",
                                        "--fsize=" + std::to_string(limit), CAPTURE_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// How long a run that encodes a video may take before it counts as hung.
constexpr double ENCODE_LIMIT_S = 300.0;

// A write past the file-size limit fails with EFBIG, in every format, rather
// than ending the run by SIGXFSZ: one line that names the file, status 2,
// no temporary, every earlier file as it was.
TEST_F(CaptureFaults, FileSizeLimitIsAWriteError) {
    const struct {
        std::vector<std::string> args;
        std::string says; // after the quoted path
    } cases[] = {
        {{"--frame", "2000", "-o", "big.png"}, "': File too large"},
        {{"--frame", "2000", "--size", "640x480", "-o", "big.png"}, "': File too large"},
        {{"--frame", "2000", "--count", "50", "-o", "f-%06d.png"}, "': File too large"},
        {{"--count", "50", "-o", "big.gif"}, "': File too large"},
        {{"--count", "50", "-o", "big.y4m"}, "': File too large"},
        {{"--count", "50", "-o", "big.raw"}, "': File too large"},
#ifdef TILEWAVE_VIDEO
        {{"--count", "50", "-o", "big.mp4"}, "': the video could not be written: File too large"},
        {{"--count", "50", "-o", "big.webm"}, ": File too large"},
        {{"--count", "50", "-o", "big.mkv"}, "': the video could not be written: File too large"},
#endif
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.back() = at(args.back());
        const std::vector<std::string> command = under_file_size_limit(4096, args);
        if (command.empty()) {
            GTEST_SKIP() << "no prlimit(1) or env(1)";
        }
        SCOPED_TRACE(c.args.back());
        fs::remove_all(folder / "work");
        fs::create_directories(folder / "work");
        put_user_files();
        write_file(args.back(), "an earlier file");
        const Listing before = listing();
        // A video's 50 frames are encoded before its write fails: CPU-bound
        // work that a sanitizer build on a busy machine stretches past the
        // usual limit, which guards against a hang only.
        const ProcessResult r = run_process(command, ENCODE_LIMIT_S);
        EXPECT_EQ(r.exit_status, 2) << "signal " << r.signal << ": " << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_TRUE(r.err.starts_with("tilewave-capture: '/tmp/") &&
                    r.err.find(c.says + "\n") != std::string::npos)
            << r.err;
        EXPECT_EQ(temporaries(), 0);
        EXPECT_EQ(listing(), before);
    }
}

// A reader gone from the pipe (head, a closed FIFO) ends the run quietly
// with 128 + SIGPIPE, as it ends any program that writes to it, and leaves
// nothing behind; with SIGPIPE ignored from the start, the failed write is
// an error like any other.
TEST_F(CaptureFaults, ReaderGoneEndsTheRunQuietly) {
    std::vector<std::string> formats = {"gif", "y4m", "raw"};
#ifdef TILEWAVE_VIDEO
    formats.insert(formats.end(), {"webm", "mkv"});
#endif
    for (const std::string& format : formats) {
        const ProcessResult r = capture({"--count", "20", "--format", format, "-o", "-"},
                                        {.stdout_reader_closed = true});
        EXPECT_EQ(r.exit_status, 128 + SIGPIPE) << format << ": " << r.err;
        EXPECT_EQ(r.err, "") << format;
        EXPECT_EQ(listing(), Listing{}) << format;
    }
    if (access("/usr/bin/env", X_OK) == 0) {
        const ProcessResult r =
            run_process({"/usr/bin/env", "--ignore-signal=PIPE", CAPTURE_PROGRAM, "--count", "20",
                         "--format", "raw", "-o", "-"},
                        DEFAULT_PROCESS_LIMIT_S, {.stdout_reader_closed = true});
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(r.err, "tilewave-capture: standard output: Broken pipe\n");
    }

    // A named FIFO whose reader takes a frame and goes: the FIFO stays, and
    // nothing else is there.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    for (const char* format : {"raw", "gif"}) {
        SCOPED_TRACE(format);
        const Listing before = listing();
        const pid_t pid = start({"--count", "100000", "--format", format, "-o", at("fifo")});
        const int reader = open(at("fifo").c_str(), O_RDONLY); // waits for the capture
        ASSERT_GE(reader, 0);
        std::string frame(N, '\0');
        std::size_t got = 0;
        for (ssize_t n = 1; n > 0 && got < frame.size(); got += static_cast<std::size_t>(n)) {
            n = read(reader, frame.data() + got, frame.size() - got);
            ASSERT_GE(n, 0);
        }
        close(reader);
        const ProcessResult r = wait_bounded(pid);
        EXPECT_EQ(r.exit_status, 128 + SIGPIPE) << err();
        EXPECT_EQ(err(), "");
        EXPECT_TRUE(fs::is_fifo(at("fifo")));
        EXPECT_EQ(listing(), before);
    }
}

// Under an address-space limit the capture writes everything, or says "out
// of memory" in one line with status 3 and leaves nothing; the limits below
// the first where the process starts at all end in the dynamic loader, which
// is outside the program. Never the effect's own message, never an abort.
// The program is built without the video formats here: loading FFmpeg's
// libraries alone takes some 180 MB of address space, past which every limit
// leaves the rest of the run enough.
TEST_F(CaptureFaults, OutOfMemoryIsOneLineAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
#endif
    const struct {
        std::vector<std::string> args;
        bool bad_input;
        rlim_t step; // between the limits tried
    } runs[] = {
        {{"--count", "3", "-o", at("f-%d.png")}, false, 64u << 10},
        // The scaled picture takes megabytes more: coarser steps reach it.
        {{"--size", "640x480", "-o", at("scaled.png")}, false, 256u << 10},
        {{"--count", "3", "--format", "gif", "-o", "-"}, false, 64u << 10},
        {{"--frame", "x", "-o", at("out.png")}, true, 64u << 10},
    };
    std::ostringstream seen;
    int out_of_memory = 0;
    for (const auto& run : runs) {
        int written = 0;
        // Steps from 4 MB until the run has succeeded 8 times in a row.
        for (rlim_t limit = 4u << 20; limit < (64u << 20) && written < 8; limit += run.step) {
            fs::remove_all(folder / "work");
            fs::create_directories(folder / "work");
            std::vector<std::string> args = run.args;
            args.insert(args.begin(), CAPTURE_PLAIN_PROGRAM);
            const ProcessResult r =
                run_process(args, DEFAULT_PROCESS_LIMIT_S, {.address_space = limit});
            seen << limit / 1024 << " KB: " << r.exit_status << "/" << r.signal << " " << r.err;
            const bool loader =
                r.exit_status == 127 &&
                r.err.find("error while loading shared libraries") != std::string::npos;
            const bool done = r.exit_status == (run.bad_input ? 2 : 0);
            written = done ? written + 1 : 0;
            if (r.exit_status == 3) {
                ++out_of_memory;
                EXPECT_EQ(r.err, "tilewave-capture: out of memory\n") << limit;
                EXPECT_EQ(r.out, "") << limit;
                EXPECT_EQ(listing(), Listing{}) << limit;
            } else {
                EXPECT_TRUE(loader || done)
                    << limit << ": " << r.exit_status << "/" << r.signal << " " << r.err;
            }
            if (done && !run.bad_input) {
                EXPECT_EQ(r.err, "");
            }
            if (done && run.bad_input) {
                EXPECT_EQ(r.err, "tilewave-capture: --frame must be a whole number from 0 to "
                                 "9223372036854775807, not 'x'\n")
                    << limit;
            }
        }
        EXPECT_EQ(written, 8) << "never wrote under 64 MB";
    }
    EXPECT_GT(out_of_memory, 0) << "no limit reached the out-of-memory exit:\n" << seen.str();
}

#ifdef TILEWAVE_VIDEO
// The same for the video formats, with FFmpeg's libraries loaded: from the
// first limit where the program starts, through the encoders' start (x264's,
// libvpx's and SVT-AV1's threads and buffers) and their frames, to limits where every
// run is written. The libraries' own reports of a failed allocation (another
// error, a line of x264's) never show.
TEST_F(CaptureFaults, VideoOutOfMemoryIsOneLineAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
#endif
    const struct {
        const char* name;
        std::vector<std::string> codec;
        const char* count = "3";
    } videos[] = {{"out.mp4", {}},
                  {"out.webm", {}},
                  // 3 chunks of 2 s, on 2 or 3 encoders at once
                  {"chunks.webm", {"--rate", "10"}, "290"},
                  {"out.mkv", {}},
                  {"av1.mp4", {"--codec", "av1"}}, // SVT-AV1's threads and buffers too
                  {"av1.webm", {"--codec", "av1"}}};
    for (const auto& [name, codec, count] : videos) {
        SCOPED_TRACE(name);
        std::ostringstream seen;
        int written = 0;
        int out_of_memory = 0;
        // 8 MB steps from 160 MB until the run has succeeded 6 times in a row.
        for (rlim_t limit = 160u << 20; limit < (1536u << 20) && written < 6; limit += 8u << 20) {
            fs::remove_all(folder / "work");
            fs::create_directories(folder / "work");
            std::vector<std::string> args = {"--count", count, "--size", "320x240", "-o", at(name)};
            args.insert(args.end(), codec.begin(), codec.end());
            const ProcessResult r = capture(args, {.address_space = limit});
            seen << limit / (1u << 20) << " MB: " << r.exit_status << "/" << r.signal << " "
                 << r.err;
            const bool loader =
                r.exit_status == 127 &&
                r.err.find("error while loading shared libraries") != std::string::npos;
            written = r.exit_status == 0 ? written + 1 : 0;
            if (r.exit_status == 3) {
                ++out_of_memory;
                EXPECT_EQ(r.err, "tilewave-capture: out of memory\n") << limit;
                EXPECT_EQ(listing(), Listing{}) << limit;
            } else if (r.exit_status == 0) {
                EXPECT_EQ(r.err, "") << limit;
                EXPECT_EQ(listing().size(), 1u) << limit;
            } else {
                EXPECT_TRUE(loader && out_of_memory == 0)
                    << limit << ": " << r.exit_status << "/" << r.signal << " " << r.err;
            }
            EXPECT_EQ(r.out, "") << limit;
        }
        EXPECT_EQ(written, 6) << "never wrote under 1.5 GB:\n" << seen.str();
        EXPECT_GT(out_of_memory, 2) << "too few limits reached the out-of-memory exit:\n"
                                    << seen.str();
    }
}
#endif

// An extension of a format tilewave-capture does not write is refused, with
// the formats it writes; --format, or no extension, writes as asked. Run
// here, through the library.
TEST_F(CaptureFaults, ExtensionsOfOtherFormatsAreRefused) {
    for (const char* name :
         {"x.jpg", "x.JPEG", "x.bmp", "x.tiff", "x.webp", "x.mov", "x.avi", "f-%06d.jpg"}) {
        const ProcessResult r = capture_here({"-o", at(name)});
        EXPECT_EQ(r.exit_status, 2) << name;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("it writes png, gif, y4m, raw, mp4, webm or mkv"), std::string::npos)
            << r.err;
        EXPECT_EQ(listing(), Listing{}) << name;
    }
    const struct {
        std::vector<std::string> args;
        const char* name;
        std::string starts;
    } written[] = {
        {{"--format", "png", "-o", at("x.jpg")}, "x.jpg", "\x89PNG"},
        {{"-o", at("x.data")}, "x.data", "\x89PNG"},
        {{"-o", at("x.GIF")}, "x.GIF", "GIF89a"},
    };
    for (const auto& w : written) {
        const ProcessResult r = capture_here(w.args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(read_file(at(w.name)).substr(0, w.starts.size()), w.starts) << w.name;
    }
}

// An offending argument is shown on one line: control bytes escaped, a long
// one cut.
TEST_F(CaptureFaults, OffendingArgumentsStayOnOneLine) {
    const struct {
        std::vector<std::string> args;
        std::string shows; // the reason, and the argument as shown
    } cases[] = {
        {{"--frame", "1\n2", "-o", at("x.png")}, "9223372036854775807, not '1\\n2'\n"},
        {{"--time", "\x1b[2J", "-o", at("x.png")}, "from 0 to 262144, not '\\x1b[2J'\n"},
        {{"--bogus\r\x7f"}, "unknown option '--bogus\\r\\x7f' (see --help)\n"},
        {{"--format", "p\xc2\x9bng", "-o", at("x.png")}, "unknown format 'p\\xc2\\x9bng': use "},
        {{"-o", at("a\nb.jpg")}, "a\\nb.jpg': tilewave-capture does not write jpg"},
        {{"--count", std::string(100000, '7'), "-o", at("x.png")},
         "from 1 to 2147483647, not '" + std::string(30, '7') + "\u2026" + std::string(29, '7') +
             "'\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = capture(c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.shows), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 400u);
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(
            std::count_if(r.err.begin(), r.err.end() - 1,
                          [](char b) { return static_cast<unsigned char>(b) < 0x20 || b == 0x7f; }),
            0)
            << r.err;
    }
}

} // namespace

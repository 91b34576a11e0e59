#include "output/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/file_system.h"
#include "output/messages.h"
#include "output/stop_signals.h"

namespace capture {

namespace {

namespace fs = file_system;

// How a temporary went into place, so that it can be taken back.
enum class Placed { not_yet, moved, exchanged, replaced };

struct File {
    std::string path;      // as given: what messages name
    std::string target;    // where the file goes: the path, or the file a link points to
    std::string temporary; // empty when written directly
    Placed placed = Placed::not_yet;
};

std::vector<File> files; // every file of the run, in order
std::FILE* open_stream = nullptr;

// Keeps a temporary name within NAME_MAX however long the file name is.
constexpr std::size_t MAX_NAME_IN_TEMPORARY = 200;

std::string reason(const std::string& path, int error_number) {
    return quoted(path) + ": " + std::strerror(error_number);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of(fs::FOLDER_SEPARATORS);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates the temporary for files.back() beside its target, never over an
// existing file, so that it never takes over a file of anyone else's.
int create_temporary(std::string& error) {
    File& file = files.back();
    const std::string folder = folder_of(file.target);
    const std::string name = file.target.substr(folder.size()).substr(0, MAX_NAME_IN_TEMPORARY);
    std::string temporary = folder + "." + name + ".partial-XXXXXX";
    const int fd = fs::create_temporary(temporary);
    if (fd < 0) {
        error = reason(file.path, errno);
        return -1;
    }
    file.temporary = std::move(temporary); // a move: nothing to allocate
    return fd;
}

std::FILE* stream_for(int fd, std::string& error) {
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        error = reason(files.back().path, errno);
        close(fd);
    }
    return stream;
}

std::FILE* open_directly(const std::string& path, bool sequence, std::string& error) {
    if (sequence) {
        error = quoted(path) + ": not a regular file (a sequence writes one regular file a frame)";
        return nullptr;
    }
    const int fd = fs::open_existing(path);
    if (fd < 0) {
        error = reason(path, errno);
        return nullptr;
    }
    files.push_back(File{path, path, {}, Placed::not_yet});
    return stream_for(fd, error);
}

// Puts one temporary in place: swapped with the file it replaces, so that
// the swap can be undone until the whole run is in place.
bool place(File& file, int& error_number) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::Entry existing;
        if (!fs::look_up(file.target, false, existing)) {
            error_number = errno;
            return false;
        }
        if (existing.kind != fs::Kind::missing) {
            if (existing.kind != fs::Kind::regular) {
                error_number = existing.kind == fs::Kind::folder ? EISDIR : EEXIST;
                return false;
            }
            if (fs::exchange(file.temporary, file.target)) {
                file.placed = Placed::exchanged;
                return true;
            }
            if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
                // A file system that cannot swap: a plain rename, which cannot
                // be taken back.
                if (fs::move_replacing(file.temporary, file.target)) {
                    file.placed = Placed::replaced;
                    return true;
                }
            }
            if (errno != ENOENT) { // gone meanwhile: try again as new
                error_number = errno;
                return false;
            }
        } else {
            if (fs::move_new(file.temporary, file.target) ||
                ((errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) &&
                 fs::move_replacing(file.temporary, file.target))) {
                file.placed = Placed::moved;
                return true;
            }
            if (errno != EEXIST) { // made meanwhile: try again as a replacement
                error_number = errno;
                return false;
            }
        }
    }
    error_number = EEXIST;
    return false;
}

// Takes back what place did, newest first: the earlier files return, and the
// run's own files go back to their temporary names.
void take_back() {
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (file->placed == Placed::exchanged) {
            fs::exchange(file->temporary, file->target);
        } else if (file->placed == Placed::moved) {
            fs::move_replacing(file->target, file->temporary);
        }
        file->placed = Placed::not_yet;
    }
}

} // namespace

std::FILE* open_output(const std::string& path, bool sequence, std::string& error) {
    if (path == "-") {
        fs::standard_output_as_bytes();
        files.push_back(File{path, {}, {}, Placed::not_yet});
        open_stream = stdout;
        return stdout;
    }
    fs::Entry info;
    std::string target = path;
    if (!fs::look_up(path, false, info)) {
        error = reason(path, errno);
        return nullptr;
    }
    if (info.kind == fs::Kind::link) {
        if (!fs::look_up(path, true, info)) {
            error = reason(path, errno);
            return nullptr;
        }
        if (info.kind == fs::Kind::missing) {
            // cp does not write through a link to nothing either.
            error = quoted(path) + ": a symbolic link to a missing file";
            return nullptr;
        }
        if (info.kind == fs::Kind::regular && !fs::resolve_link(path, info, target)) {
            open_stream = open_directly(path, sequence, error);
            return open_stream;
        }
    }
    if (info.kind == fs::Kind::folder) {
        error = quoted(path) + ": is a folder";
        return nullptr;
    }
    if (info.kind == fs::Kind::other) {
        open_stream = open_directly(path, sequence, error);
        return open_stream;
    }
#ifndef _WIN32
    // A file cp would not write, or rename not replace (in a sticky folder),
    // is refused before any frame is made.
    fs::StickyRefusal sticky;
    if (info.kind == fs::Kind::regular && !fs::may_replace(target, sticky)) {
        error = sticky.folder.empty()
                    ? reason(path, errno)
                    : quoted(path) + " cannot be replaced: " + shown(sticky.folder) +
                          " is sticky and the file belongs to another user (" +
                          shown(sticky.owner) + ")";
        return nullptr;
    }
#endif
    set_temporaries_exist(true); // before the first is made
    files.push_back(File{path, target, {}, Placed::not_yet});
    const int fd = create_temporary(error);
    if (fd < 0) {
        files.pop_back();
        return nullptr;
    }
    // A replacement keeps the permissions of the file it replaces.
    if (info.kind == fs::Kind::regular && !fs::keep_mode(fd, info.mode)) {
        error = reason(path, errno);
        close(fd);
        discard_outputs();
        return nullptr;
    }
    open_stream = stream_for(fd, error);
    if (open_stream == nullptr) {
        discard_outputs();
    }
    return open_stream;
}

bool is_device_or_fifo(const std::string& path) {
    fs::Entry info;
    return path != "-" && fs::look_up(path, true, info) && info.kind == fs::Kind::other;
}

bool close_output(std::string& error) {
    std::FILE* stream = open_stream;
    open_stream = nullptr;
    const File& file = files.back();
    bool ok = fs::flush(stream) && std::ferror(stream) == 0;
    int error_number = errno;
    if (ok && !file.temporary.empty() && !fs::sync(fileno(stream))) {
        ok = false;
        error_number = errno;
    }
    if (stream != stdout && std::fclose(stream) != 0 && ok) {
        ok = false;
        error_number = errno;
    }
    if (!ok) {
        error = file.path == "-" ? std::string("standard output: ") + std::strerror(error_number)
                                 : reason(file.path, error_number);
    }
    return ok;
}

bool commit_outputs(std::string& error) {
    // Everything that allocates comes first: from the first rename on, an
    // out-of-memory exit would remove files that hold earlier output.
    std::vector<std::string> folders;
    for (const File& file : files) {
        if (!file.temporary.empty() &&
            (folders.empty() || folders.back() != folder_of(file.target))) {
            folders.push_back(folder_of(file.target));
        }
    }
    if (folders.empty()) {
        files.clear();
        return true; // written directly
    }
    hold_stop_signals();
    // Two runs putting the same files in place take turns.
    const int lock = fs::lock_folder(folders.front());
    const std::string* failed = nullptr; // the file or folder that failed
    int error_number = 0;
    for (File& file : files) {
        if (!file.temporary.empty() && !place(file, error_number)) {
            failed = &file.path;
            break;
        }
    }
    for (std::size_t i = 0; failed == nullptr && i < folders.size(); ++i) {
        static const std::string current_folder = ".";
        if (!fs::sync_folder(folders[i])) {
            error_number = errno;
            failed = folders[i].empty() ? &current_folder : &folders[i];
        }
    }
    const bool stopped = stop_signal_pending() || stop_signal() != 0;
    const File* kept_earlier = nullptr; // an earlier file left under a temporary name
    if (failed != nullptr || stopped) {
        take_back();
        // Said before the temporaries go: `failed` may name one of them.
        if (!stopped) {
            error = reason(*failed, error_number);
        }
        discard_outputs();
    } else {
        // The temporaries now hold the files they replaced.
        for (File& file : files) {
            if (file.placed == Placed::exchanged && !fs::remove(file.temporary) &&
                kept_earlier == nullptr) {
                kept_earlier = &file;
                error_number = errno;
            }
        }
        set_temporaries_exist(false);
    }
    fs::unlock_folder(lock);
    if (kept_earlier != nullptr) {
        error = quoted(kept_earlier->path) + " is written, but the file it replaced stays as " +
                quoted(kept_earlier->temporary) + ": " + std::strerror(error_number);
    }
    const bool ok = failed == nullptr && !stopped && kept_earlier == nullptr;
    files.clear();
    release_stop_signals(); // a held stop signal ends the run here
    return ok;
}

void discard_outputs() {
    // A temporary still open is closed first: Windows removes no open file.
    if (open_stream != nullptr && open_stream != stdout && !files.empty() &&
        !files.back().temporary.empty()) {
        std::fclose(open_stream);
        open_stream = nullptr;
    }
    for (const File& file : files) {
        if (!file.temporary.empty() && file.placed == Placed::not_yet) {
            fs::remove(file.temporary);
        }
    }
    files.clear();
    set_temporaries_exist(false);
}

} // namespace capture

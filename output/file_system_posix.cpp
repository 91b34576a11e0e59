/*
 * Does the file work of a run through Linux system calls: an output is built under a temporary
 * name beside its target and then renamed into place. The caller looks the path up, creates the
 * temporary, syncs its bytes, and only then locks the folder, swaps or moves the name in, and
 * syncs the folder so that the rename lasts too. Nothing is remembered between calls: descriptors
 * belong to the caller, and a failed system call leaves its reason in errno, to be read before
 * another call changes it.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/file_system.h"

namespace capture::file_system {

bool look_up(const std::string& path, bool follow, Entry& entry) {
    struct stat info {};
    if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
        entry = Entry{};
        // A missing file is an answer, not a failure: true with a reset entry. Other errors, such
        // as a folder that may not be searched, give false.
        return errno == ENOENT;
    }
    entry.kind = S_ISREG(info.st_mode)   ? Kind::regular
                 : S_ISDIR(info.st_mode) ? Kind::folder
                 : S_ISLNK(info.st_mode) ? Kind::link
                                         : Kind::other;
    entry.mode = info.st_mode & 0777;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    return true;
}

// A link into /proc for a deleted file resolves to no such file.
bool resolve_link(const std::string& path, const Entry& target, std::string& resolved) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return false;
    }
    resolved = real;
    std::free(real);
    Entry at_resolved;
    // Device and inode together identify a file, so a path that now leads to a different file is
    // refused.
    return look_up(resolved, false, at_resolved) && at_resolved.kind == Kind::regular &&
           at_resolved.device == target.device && at_resolved.inode == target.inode;
}

// mkostemp makes the file 0600; a new file of the run gets 0666 less the
// umask, as any new file does. It is open for reading too: the MP4 writer
// reads its file back to put the index first.
int create_temporary(std::string& name) {
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // The mask can only be read by setting it, so the second call puts it back. With a mask of 022
    // the file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        // close and unlink may overwrite errno, and the caller reports the fchmod failure.
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

// The name of the user `id`, or its number where it has none.
std::string user_name(uid_t id) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // pw_name points into buffer, so it is copied into the returned string before buffer goes.
    if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "user " + std::to_string(id);
}

bool may_replace(const std::string& path, StickyRefusal& sticky) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    // "out.mp4" gives ".", "/out.mp4" gives "/", and "a/out.mp4" gives "a".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat file {};
    struct stat in_folder {};
    if (stat(path.c_str(), &file) != 0 || stat(folder.c_str(), &in_folder) != 0) {
        return false;
    }
    const uid_t user = geteuid();
    // In a sticky folder only the owner of the file, the owner of the folder or root may rename
    // over a file, even one that others can write.
    if ((in_folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
        in_folder.st_uid != user) {
        sticky = StickyRefusal{folder, user_name(file.st_uid)};
        errno = EPERM;
        return false;
    }
    return true;
}

int open_existing(const std::string& path) {
    // Without O_CREAT a path that has vanished fails with ENOENT instead of becoming a new file.
    return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool remove(const std::string& path) { return unlink(path.c_str()) == 0; }

bool keep_mode(int fd, unsigned mode) { return fchmod(fd, mode) == 0; }

bool sync(int fd) { return fsync(fd) == 0; }

bool sync_folder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // EINVAL: a file system that does not sync folders.
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int sync_error = errno;
    const bool closed = close(fd) == 0;
    if (closed) {
        // After a successful close, the caller sees the errno of fsync, not one left by close.
        errno = sync_error;
    }
    return closed && synced;
}

bool exchange(const std::string& a, const std::string& b) {
    // Both names must exist. The swap is atomic, and a second call with the same names undoes it,
    // which is how take_back restores earlier files.
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool move_new(const std::string& from, const std::string& to) {
    // Fails with EEXIST if the target has appeared since it was looked up; place then tries again
    // as a replacement.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool move_replacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int lock_folder(const std::string& folder) {
    const int lock =
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) {
        flock(lock, LOCK_EX); // without a lock (not supported here) the run goes on
    }
    return lock;
}

void unlock_folder(int lock) {
    if (lock >= 0) {
        // Closing the descriptor also releases the flock.
        close(lock);
    }
}

std::size_t write_to(std::FILE* out, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, out);
}

bool flush(std::FILE* out) { return std::fflush(out) == 0; }

bool can_seek(int fd) {
    struct stat status {};
    // With O_APPEND each write lands at the end whatever the position, so seeking back to rewrite
    // earlier bytes would not work.
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           (fcntl(fd, F_GETFL) & O_APPEND) == 0;
}

bool readable(int fd) { return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR; }

std::int64_t read_at(int fd, void* bytes, std::size_t count, std::int64_t offset) {
    // pread leaves the file position alone, so writing goes on where it was. It may return fewer
    // bytes than asked, and 0 at the end of the file.
    return pread(fd, bytes, count, static_cast<off_t>(offset));
}

bool is_terminal(int fd) { return isatty(fd) != 0; }

void write_standard_error(const std::string& text) { std::fputs(text.c_str(), stderr); }

// POSIX streams do not translate line ends, so there is no mode to switch.
void standard_output_as_bytes() {}

} // namespace capture::file_system

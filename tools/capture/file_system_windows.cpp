// Windows: no symbolic links are followed by hand, no permission bits, no
// folder to sync or lock; a rename that replaces is MoveFileEx's.
#define _CRT_RAND_S // rand_s, the system's random numbers
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/capture/file_system.h"

namespace capture::file_system {

namespace {

// The errno for what MoveFileEx said.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

bool move_file(const std::string& from, const std::string& to, DWORD flags) {
    if (MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    errno = errno_of(GetLastError());
    return false;
}

} // namespace

bool look_up(const std::string& path, bool, Entry& entry) {
    struct _stat64 info {};
    entry = Entry{};
    if (_stat64(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    entry.kind = (info.st_mode & _S_IFMT) == _S_IFREG   ? Kind::regular
                 : (info.st_mode & _S_IFMT) == _S_IFDIR ? Kind::folder
                                                        : Kind::other;
    return true;
}

bool resolve_link(const std::string&, const Entry&, std::string&) { return false; }

// Letters from rand_s, the system's random numbers, until the name is new.
int create_temporary(std::string& name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t tag = name.size() - 6; // the XXXXXX
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = tag; i < name.size(); ++i) {
            unsigned int value = 0;
            if (rand_s(&value) != 0) {
                errno = EIO;
                return -1;
            }
            name[i] = letters[value % (sizeof letters - 1)];
        }
        const int fd =
            _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1; // errno EEXIST
}

int open_existing(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

bool keep_mode(int, unsigned) { return true; }

bool sync(int fd) { return _commit(fd) == 0; }

// MOVEFILE_WRITE_THROUGH has put the entries on the disk.
bool sync_folder(const std::string&) { return true; }

bool exchange(const std::string&, const std::string&) {
    errno = ENOSYS;
    return false;
}

bool move_new(const std::string& from, const std::string& to) { return move_file(from, to, 0); }

bool move_replacing(const std::string& from, const std::string& to) {
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

int lock_folder(const std::string&) { return -1; }

void unlock_folder(int) {}

void standard_output_as_bytes() { _setmode(_fileno(stdout), _O_BINARY); }

} // namespace capture::file_system

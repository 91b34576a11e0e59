// Windows: every name through the wide calls, in the UTF-16 of the UTF-8
// the program holds, so that any name works whatever the code page; every
// Windows error code turned into its errno here, in errno_of. No symbolic
// links are followed by hand, no permission bits, no folder to sync or lock;
// a rename that replaces is MoveFileEx's. A device (NUL, CON, COM1, a named
// pipe) is what the system's own path rules make one.
#define _CRT_RAND_S // rand_s, the system's random numbers
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "output/file_system.h"
#include "output/windows_text.h"

namespace capture::file_system {

namespace {

// The errno for a Windows error code, for every file call here.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

bool failed_with(DWORD error) {
    errno = errno_of(error);
    return false;
}

// The name for the wide calls. A path of MAX_PATH characters or more goes
// as its full path under \\?\, where the system takes up to 32767 (without
// it, Windows refuses a long path unless long paths are switched on for the
// whole machine and the program).
static_assert(windows_text::MAX_PATH_UNITS == MAX_PATH);

std::wstring wide(const std::string& path) {
    std::wstring name = windows_text::utf16(path);
    if (!windows_text::needs_long_path_prefix(name)) {
        return name;
    }
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        return name;
    }
    full.resize(length);
    return windows_text::with_long_path_prefix(full);
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A descriptor of the C library for a handle opened here, writing bytes as
// they are.
int descriptor_for(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// A name the system takes for a device: NUL, nul, NUL:, CON, COM1, and in
// any folder (C:\x\NUL), or a path under \\.\ (a named pipe, a device by
// its own name). The full path the system makes of it says which: \\.\NAME.
bool names_a_device(const std::wstring& path) {
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0) {
        return true;
    }
    wchar_t full[16];
    const DWORD length = GetFullPathNameW(path.c_str(), 16, full, nullptr);
    return length > 4 && length < 16 && std::wstring_view(full, 4) == L"\\\\.\\";
}

// The reason a write to `out` failed. When a disk fills during a write, the
// system may take the part that fits and report success (Wine's does); the
// C library then fails the write with an errno that holds no reason (Wine's:
// EINVAL, from an error code the system never set). A volume with no space
// left for this user is that reason.
int write_errno(std::FILE* out) {
    const int reported = errno;
    FILE_FS_FULL_SIZE_INFORMATION size{};
    IO_STATUS_BLOCK status{};
    if (NtQueryVolumeInformationFile(handle_of(_fileno(out)), &status, &size, sizeof size,
                                     FileFsFullSizeInformation) == 0 &&
        size.CallerAvailableAllocationUnits.QuadPart == 0) {
        return ENOSPC;
    }
    return reported;
}

bool move_file(const std::string& from, const std::string& to, DWORD flags) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    return failed_with(GetLastError());
}

} // namespace

bool look_up(const std::string& path, bool, Entry& entry) {
    entry = Entry{};
    const std::wstring name = wide(path);
    if (names_a_device(name)) {
        entry.kind = Kind::other;
        return true;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) == 0) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || failed_with(error);
    }
    entry.kind =
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::regular;
    return true;
}

bool resolve_link(const std::string&, const Entry&, std::string&) { return false; }

// Letters from rand_s, the system's random numbers, until the name is new.
// Readable too, for a writer that reads back what it wrote.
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
        const int fd = descriptor_for(CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1; // errno EEXIST
}

int open_existing(const std::string& path) {
    return descriptor_for(CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool remove(const std::string& path) {
    return DeleteFileW(wide(path).c_str()) != 0 || failed_with(GetLastError());
}

bool keep_mode(int, unsigned) { return true; }

bool sync(int fd) { return FlushFileBuffers(handle_of(fd)) != 0 || failed_with(GetLastError()); }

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

std::size_t write_to(std::FILE* out, const void* bytes, std::size_t count) {
    const std::size_t written = std::fwrite(bytes, 1, count, out);
    if (written != count) {
        errno = write_errno(out);
    }
    return written;
}

bool flush(std::FILE* out) {
    if (std::fflush(out) == 0) {
        return true;
    }
    errno = write_errno(out);
    return false;
}

bool can_seek(int fd) {
    // A file on a disk, and not one that takes only appended bytes (cmd's
    // >> gives a handle that may write anywhere, placed at the end).
    const HANDLE handle = handle_of(fd);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    FILE_ACCESS_INFORMATION access{};
    IO_STATUS_BLOCK status{};
    return NtQueryInformationFile(handle, &status, &access, sizeof access, FileAccessInformation) !=
               0 ||
           (access.AccessFlags & FILE_WRITE_DATA) != 0;
}

bool readable(int fd) {
    FILE_ACCESS_INFORMATION access{};
    IO_STATUS_BLOCK status{};
    return NtQueryInformationFile(handle_of(fd), &status, &access, sizeof access,
                                  FileAccessInformation) == 0 &&
           (access.AccessFlags & FILE_READ_DATA) != 0;
}

// ReadFile at an offset also moves the file pointer, where the C library's
// writes go on: it is put back.
std::int64_t read_at(int fd, void* bytes, std::size_t count, std::int64_t offset) {
    const HANDLE handle = handle_of(fd);
    LARGE_INTEGER here{};
    if (SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) == 0) {
        failed_with(GetLastError());
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const bool ok = ReadFile(handle, bytes, static_cast<DWORD>(count), &got, &at) != 0;
    const DWORD error = ok ? 0 : GetLastError();
    SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
    if (!ok && error != ERROR_HANDLE_EOF) {
        failed_with(error);
        return -1;
    }
    return got;
}

bool is_terminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(handle_of(fd), &mode) != 0; // NUL is a character device, not a console
}

void write_standard_error(const std::string& text) {
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode) != 0) {
        // The console shows characters, in any code page.
        std::fflush(stderr);
        const std::wstring characters = windows_text::utf16(text);
        DWORD written = 0;
        WriteConsoleW(console, characters.data(), static_cast<DWORD>(characters.size()), &written,
                      nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr); // UTF-8, to a file or pipe
    std::fflush(stderr);
}

void standard_output_as_bytes() { _setmode(_fileno(stdout), _O_BINARY); }

} // namespace capture::file_system

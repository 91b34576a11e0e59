// The calls of the operating system that writing output files and messages
// takes and that differ between POSIX (file_system_posix.cpp) and Windows
// (file_system_windows.cpp). output_file.cpp is the one output path on both.
// Paths are UTF-8 on Windows (bytes as they are on POSIX). Each failure
// leaves its reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace capture::file_system {

#ifdef _WIN32
inline constexpr const char* FOLDER_SEPARATORS = "/\\"; // Windows takes either
#else
inline constexpr const char* FOLDER_SEPARATORS = "/";
#endif

enum class Kind { missing, regular, folder, link, other }; // other: a device or FIFO

struct Entry {
    Kind kind = Kind::missing;
    unsigned mode = 0; // the permission bits
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What `path` names: the entry itself, or with `follow` what a symbolic link
// leads to. Nothing there is Kind::missing, not a failure.
bool look_up(const std::string& path, bool follow, Entry& entry);

// Whether `path`, a symbolic link to the regular file `target`, resolves to a
// path naming that same file; the path in `resolved`. Windows: never.
bool resolve_link(const std::string& path, const Entry& target, std::string& resolved);

// A new file for writing bytes as they are (and reading them back, for the
// MP4 writer that puts its index first), never one that exists: `name` ends
// in XXXXXX, which becomes the characters that make it new. Its permissions
// are those of any new file (the umask's).
int create_temporary(std::string& name);

#ifndef _WIN32
// Whether the user may replace the existing regular file `path` (EACCES or
// EPERM in errno when not): as cp decides, by the effective user's write
// permission on the file, which root always has; and in a folder with the
// sticky bit as rename decides: the owner of the file or of the folder, or
// root. Refused for the sticky bit, `sticky` holds the folder and the name
// of the file's owner (its number where it has no name).
struct StickyRefusal {
    std::string folder; // empty when the refusal is not the sticky bit's
    std::string owner;
};
bool may_replace(const std::string& path, StickyRefusal& sticky);
#endif

// An existing file, device or FIFO, for writing bytes as they are.
int open_existing(const std::string& path);

// Removes the file `path`.
bool remove(const std::string& path);

// Gives the open file `fd` the permission bits `mode` (Windows: nothing to do).
bool keep_mode(int fd, unsigned mode);

// Writes the open file `fd` through to the disk.
bool sync(int fd);

// Writes the folder's entries through to the disk ("" is the current folder).
bool sync_folder(const std::string& folder);

// Swaps two existing files in one step; ENOSYS or EINVAL where the system
// cannot.
bool exchange(const std::string& a, const std::string& b);

// Renames `from` to `to`, which must not exist (EEXIST if it does); ENOSYS or
// EINVAL where the system cannot refuse an existing one.
bool move_new(const std::string& from, const std::string& to);

// Renames `from` to `to`, replacing a file there.
bool move_replacing(const std::string& from, const std::string& to);

// An exclusive lock on the folder for two runs to take turns, or -1 where
// there is none to take.
int lock_folder(const std::string& folder);
void unlock_folder(int lock);

// fwrite and fflush for the output streams: every writer's bytes go through
// them, and a failure leaves its reason in errno (Windows: the system's, see
// file_system_windows.cpp).
std::size_t write_to(std::FILE* out, const void* bytes, std::size_t count);
bool flush(std::FILE* out);

// Whether the open file `fd` is a regular file that can be written anywhere
// (not only appended to): a muxer goes back to write an index or sizes.
bool can_seek(int fd);

// For the MP4 writer, which reads its file back to put the index first:
// whether the open file `fd` may be read as well as written, and up to
// `count` bytes of it at `offset`, leaving the position of its writes as it
// is (the count read, 0 at the end, -1 with errno set).
bool readable(int fd);
std::int64_t read_at(int fd, void* bytes, std::size_t count, std::int64_t offset);

// Whether the open file `fd` is a terminal (Windows: a console; NUL is not).
bool is_terminal(int fd);

// Writes UTF-8 text to standard error: as bytes, or on a Windows console as
// the characters they stand for.
void write_standard_error(const std::string& text);

// Standard output carries the bytes as they are (Windows: no CR before LF).
void standard_output_as_bytes();

} // namespace capture::file_system

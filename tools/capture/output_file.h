// A file that appears whole or not at all: written to a temporary file beside
// its path, renamed into place when complete, removed on failure. The path
// "-" is standard output; an existing device or FIFO (/dev/null, a pipe) is
// written directly, never replaced.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

struct OutputFile {
    std::string path;
    std::string temporary; // empty for standard output
    std::FILE* stream = nullptr;
    bool owns_stream = false; // false for standard output
};

// Opens the temporary file; on failure says why in `error`.
bool open_output(OutputFile& file, const std::string& path, std::string& error);

// Flushes and renames into place (or flushes standard output).
bool commit_output(OutputFile& file, std::string& error);

// Removes the temporary file, if any.
void discard_output(OutputFile& file);

} // namespace capture

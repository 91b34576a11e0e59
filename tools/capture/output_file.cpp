#include "tools/capture/output_file.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace capture {

namespace {

std::string reason(const std::string& path) { return path + ": " + std::strerror(errno); }

#ifdef _WIN32
constexpr const char* FOLDER_SEPARATORS = "/\\"; // Windows takes either
#else
constexpr const char* FOLDER_SEPARATORS = "/";
#endif

} // namespace

bool open_output(OutputFile& file, const std::string& path, std::string& error) {
    file.path = path;
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY); // bytes as they are, no CR before LF
#endif
        file.stream = stdout;
        return true;
    }
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = path + ": is a folder";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        file.stream = std::fopen(path.c_str(), "wb");
        if (file.stream == nullptr) {
            error = reason(path);
            return false;
        }
        file.owns_stream = true;
        return true;
    }
    const std::size_t slash = path.find_last_of(FOLDER_SEPARATORS);
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern =
        (slash == std::string::npos ? std::string() : folder) + "." + name + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = reason(path);
        return false;
    }
    file.temporary = buffer.data();
    file.owns_stream = true;
#ifndef _WIN32
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
#endif
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        error = reason(path);
        close(fd);
        discard_output(file);
        return false;
    }
    return true;
}

bool commit_output(OutputFile& file, std::string& error) {
    const std::string name = file.path == "-" ? "standard output" : file.path;
    bool ok = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
    if (file.owns_stream) {
        ok = std::fclose(file.stream) == 0 && ok;
        file.stream = nullptr;
    }
    if (!ok) {
        error = name + ": " + std::strerror(errno);
        discard_output(file);
        return false;
    }
    if (file.temporary.empty()) {
        return true;
    }
#ifdef _WIN32
    // Windows' rename refuses an existing target; this replaces it.
    if (MoveFileExA(file.temporary.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        error = file.path + ": cannot replace it (Windows error " +
                std::to_string(GetLastError()) + ")";
#else
    if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
        error = reason(file.path);
#endif
        discard_output(file);
        return false;
    }
    file.temporary.clear();
    return true;
}

void discard_output(OutputFile& file) {
    if (file.stream != nullptr && file.owns_stream) {
        std::fclose(file.stream);
    }
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        std::remove(file.temporary.c_str());
        file.temporary.clear();
    }
}

} // namespace capture

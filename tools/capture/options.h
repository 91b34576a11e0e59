// The command line of tilewave-capture.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

enum class Format { png, gif, y4m, raw };

inline constexpr std::int64_t MAX_COUNT = 2'147'483'647;
inline constexpr double MAX_TIME = 262144.0; // where the running effect's time stands still

struct Options {
    bool help = false;
    bool version = false;
    bool start_at_time = false; // --time given, else --frame
    std::uint64_t first_frame = 0;
    float start_time = 0.0f;
    std::int64_t count = 1;
    Format format = Format::png;
    std::string path;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is good
};

ParsedOptions parse_options(int argc, const char* const* argv);

const char* usage();

// A PNG path names one file per frame through one printf-style %d
// conversion (%d, %6d, %06d; %% is a percent sign).
struct FramePattern {
    bool valid = false;
    int conversions = 0;
};
FramePattern check_frame_pattern(const std::string& path);
std::string frame_path(const std::string& pattern, std::uint64_t frame);

} // namespace capture

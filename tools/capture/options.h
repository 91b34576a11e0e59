// The command line of tilewave-capture.
#pragma once

#include <cstdint>
#include <string>

#include "tools/capture/frame_timing.h"
#include "tools/capture/video_writer.h"

namespace capture {

enum class Format { png, gif, y4m, raw, mp4, webm, mkv };

inline bool is_video(Format format) {
    return format == Format::mp4 || format == Format::webm || format == Format::mkv;
}

inline constexpr std::int64_t MAX_COUNT = 2'147'483'647;
inline constexpr double MAX_TIME = 262144.0; // where the running effect's time stands still
inline constexpr int DEFAULT_VIDEO_WIDTH = 1440;
inline constexpr int DEFAULT_VIDEO_HEIGHT = 1080;

struct Options {
    bool help = false;
    bool start_at_time = false; // --time given, else --frame
    std::uint64_t first_frame = 0;
    float start_time = 0.0f;
    std::int64_t count = 1;
    Format format = Format::png;
    std::string path;
    bool size_given = false; // --size, else the format's own size
    int width = 320;
    int height = 200;
    Rate rate = VIDEO_RATE; // of the video formats
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is good
};

ParsedOptions parse_options(int argc, const char* const* argv);

VideoContainer container_of(Format format); // of a video format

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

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

// The formats tilewave-capture writes, by the name --format and a path's
// extension give them.
struct FormatName {
    const char* name;
    Format format;
};
inline constexpr FormatName WRITTEN_FORMATS[] = {
    {"png", Format::png}, {"gif", Format::gif},   {"y4m", Format::y4m}, {"raw", Format::raw},
    {"mp4", Format::mp4}, {"webm", Format::webm}, {"mkv", Format::mkv}};

// Extensions of image and video formats that tilewave-capture does not write.
// A path ending in one is refused rather than given data of another format.
inline constexpr const char* OTHER_FORMAT_EXTENSIONS[] = {
    "jpg",  "jpeg", "jpe", "jfif", "bmp", "dib",  "tif", "tiff", "webp", "avif",
    "heic", "heif", "jxl", "jp2",  "ico", "tga",  "pcx", "ppm",  "pgm",  "pbm",
    "pnm",  "pam",  "xpm", "xbm",  "svg", "psd",  "exr", "apng", "mng",  "m4v",
    "mov",  "avi",  "wmv", "flv",  "mpg", "mpeg", "ts",  "ogv",  "3gp",  "yuv"};

// "png, gif, y4m, raw, mp4, webm or mkv".
std::string written_format_list();

inline constexpr std::int64_t MAX_COUNT = 2'147'483'647;
inline constexpr double MAX_TIME = 262144.0; // where the running effect's time stands still
inline constexpr int DEFAULT_VIDEO_WIDTH = 1440;
inline constexpr int DEFAULT_VIDEO_HEIGHT = 1080;

struct Options {
    bool help = false;
    bool version = false;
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

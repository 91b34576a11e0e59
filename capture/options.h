// The command line of tilewave-capture: its options, from one table that
// also prints --help, in the GNU conventions (--size WxH or --size=WxH,
// -o PATH or -oPATH, -- ending the options).
#pragma once

#include <cstdint>
#include <string>

#include "capture/formats.h"
#include "capture/frame_timing.h"
#include "capture/scaled/scaled_picture.h"

namespace capture {

inline constexpr std::uint64_t MAX_FRAME = 9'223'372'036'854'775'807ULL; // 2^63 - 1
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
    Codec codec = Codec::none; // --codec, else the video format's own
    std::string path;
    bool size_given = false; // --size, else the format's own size
    int width = NATIVE_WIDTH;
    int height = NATIVE_HEIGHT;
    Rate rate = VIDEO_RATE; // the format's rate unless --rate is given
    // Whether a progress line may be shown (standard error is a terminal).
    bool progress_allowed = false;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line is good
};

ParsedOptions parse_options(int argc, const char* const* argv);

// The text of --help.
std::string usage();

// Every spelling of every option, as --help lists them ("-o", "--output" …).
std::string option_spellings();

// A PNG path names one file per frame through at most one printf-style %d
// conversion (%d, %6d, %06d); %% is a percent sign.
struct FramePattern {
    bool valid = false;
    int conversions = 0;
    std::string before; // the text before the conversion, %% as %
    std::string after;  // after it; all of the path without one
    int width = 0;      // the field width of the number
    bool zeros = false; // padded with zeros, else spaces
};
FramePattern parse_frame_pattern(const std::string& path);
std::string frame_path(const FramePattern& pattern, std::uint64_t frame);

} // namespace capture

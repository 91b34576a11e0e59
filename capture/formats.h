// The formats tilewave-capture writes: one table that says, for each, its
// name and extensions, where it can go, which sizes and rates it takes, and
// which writer writes it. Everything that differs between formats is here or
// in the format's writer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "capture/frame_timing.h"

namespace capture {

enum class Format { png, gif, y4m, raw, mp4, webm, mkv };

// Which pictures a format holds.
enum class Sizes {
    frame,           // the 320 x 200 frame only
    frame_or_scaled, // the frame, or with --size the scaled greys
    scaled,          // always the scaled picture, at --size or the default size; its writer scales
};

// Which effect frames the output frames show.
enum class Timing {
    each_refresh, // every effect frame, one after another
    at_rate,      // output frame k shows the effect frame on screen at k / rate
};

class FrameWriter;

// The codecs of the video formats; none ends a format's list.
enum class Codec { none, h264, vp9, av1, ffv1 };

struct CodecInfo {
    Codec codec;
    const char* name; // for --codec and in messages
    bool even_size;   // 4:2:0 colour: an even width and height
};

struct Size {
    int width;
    int height;
};

struct FormatInfo {
    Format format;
    const char* name;          // for --format and in messages
    const char* extensions[2]; // in lower case; nullptr where there are fewer
    bool streams;              // can go to standard output or a pipe, never seeking back
    bool needs_libav;          // written through FFmpeg's libraries
    Sizes sizes;
    Size size; // without --size
    Timing timing;
    bool rate_option; // takes --rate
    Rate rate;        // without --rate
    Codec codecs[4];  // the video codecs it carries, its default first
    std::unique_ptr<FrameWriter> (*make_writer)();
    const char* help; // its lines in --help, broken
};

// In the order --help and the messages list them.
std::span<const FormatInfo> formats();

const FormatInfo& format_info(Format format);

const CodecInfo& codec_info(Codec codec);

// The codec named `name` (for --codec); nullptr for none.
const CodecInfo* codec_named(std::string_view name);

// Whether `format` carries `codec`.
bool carries(const FormatInfo& format, Codec codec);

// The names of the codecs `format` carries: "vp9 or av1".
std::string codec_list(const FormatInfo& format);

// Every codec's name: "h264, vp9, av1 or ffv1".
std::string codec_names();

// The format named `name` (for --format) or with the extension `extension`
// (in lower case); nullptr for none.
const FormatInfo* format_named(std::string_view name);
const FormatInfo* format_with_extension(std::string_view extension);

// Extensions of image and video formats that tilewave-capture does not write.
// A path ending in one is refused rather than given data of another format.
inline constexpr const char* OTHER_FORMAT_EXTENSIONS[] = {
    "jpg",  "jpeg", "jpe", "jfif", "bmp", "dib",  "tif", "tiff", "webp", "avif",
    "heic", "heif", "jxl", "jp2",  "ico", "tga",  "pcx", "ppm",  "pgm",  "pbm",
    "pnm",  "pam",  "xpm", "xbm",  "svg", "psd",  "exr", "apng", "mng",  "m4v",
    "mov",  "avi",  "wmv", "flv",  "mpg", "mpeg", "ts",  "ogv",  "3gp",  "yuv"};

// The names of the formats for which `keep` holds, as a list: "png, gif or
// raw" with `last` " or ", "png, gif and raw" with " and ".
std::string format_list(bool (*keep)(const FormatInfo&), const char* last);

// "png, gif, y4m, raw, mp4, webm or mkv".
std::string written_format_list();

// Whether mp4, webm and mkv are written: the video writer linked in says
// (false where the program is built without FFmpeg's libraries).
extern const bool VIDEO_FORMATS;

} // namespace capture

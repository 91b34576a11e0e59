/*
 * Turns the command line into a checked set of options, or into one error text, and builds the
 * help text and the file names of a PNG sequence. parse_options reads the arguments from left to
 * right, handing each value to a strict parser that must use up the whole text. Once the loop ends
 * it settles the format, then checks the choices that depend on it, so options may come in any
 * order. main looks at help and version first, then at the error, and reads the rest only when
 * there is none. frame_path runs later, once per PNG frame, and relies on check_frame_pattern
 * having passed the path.
 */
#include "tools/capture/options.h"

#include "tools/capture/scaled_picture.h"
#include "tools/capture/video_writer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string_view>

#include "tools/capture/messages.h"

namespace capture {

namespace {

// The largest std::int64_t. Adding a frame's index within the run to it still fits the
// std::uint64_t that frame_path takes.
constexpr std::uint64_t MAX_FRAME = 9'223'372'036'854'775'807ULL; // 2^63 - 1

// Digits only: a sign, a space or an empty text is refused, and value is written only on success.
// max must be at least 9, or max - digit below would wrap around.
bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    // The largest 64-bit value has 20 digits. Leading zeros count towards the length too.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so v can never overflow. With max 1000, v = 100 and digit 1,
        // (1000 - 1) / 10 is 99, and 100 > 99 refuses 1001; with digit 0 the limit is 100 and 1000
        // passes.
        if (v > (max - digit) / 10) {
            return false;
        }
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// A plain decimal: digits with an optional fraction and exponent, no sign,
// no hexadecimal, no inf or nan.
bool parse_decimal(std::string_view text, double& value) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." alone does not.
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t exponent_start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        // An "e" must be followed by at least one digit, so "1e" and "1e+" are refused.
        if (i == exponent_start) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    // The scan lets through exponents of any size; one too large, as in 1e999, makes strtod return
    // infinity, which is refused here.
    return std::isfinite(value);
}

// WxH, two whole numbers.
bool parse_size(std::string_view text, int& width, int& height) {
    // Splits at the first x. A second one, as in 640x480x2, falls into the height and fails there
    // as a non-digit.
    const std::size_t x = text.find('x');
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    // The cap only keeps the casts to int in range; parse_options applies the real size limits.
    if (x == std::string_view::npos || !parse_whole(text.substr(0, x), 99'999, w) ||
        !parse_whole(text.substr(x + 1), 99'999, h)) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// R, a decimal with up to three places or a fraction N/D, from 1 to 1000.
bool parse_rate(std::string_view text, Rate& rate) {
    const std::size_t slash = text.find('/');
    std::uint64_t num = 0;
    std::uint64_t den = 1;
    // A fraction is taken as two whole numbers, so 30000/1001 stays exact, and a zero denominator
    // is refused before anything is compared with it.
    if (slash != std::string_view::npos) {
        if (!parse_whole(text.substr(0, slash), 1'000'000, num) ||
            !parse_whole(text.substr(slash + 1), 1'000'000, den) || den == 0) {
            return false;
        }
    } else {
        const std::size_t dot = text.find('.');
        // Without a point dot is npos, and substr then takes the whole text.
        const std::string_view whole = text.substr(0, dot);
        std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        // Both sides of a point need digits: ".5" fails on its empty whole part and "60." on its
        // empty fraction.
        if (!parse_whole(whole, 1000, num) || fraction.size() > 3 ||
            (dot != std::string_view::npos && fraction.empty())) {
            return false;
        }
        std::uint64_t places = 0;
        if (!fraction.empty() && !parse_whole(fraction, 999, places)) {
            return false;
        }
        // Scales by ten for each decimal place, so the rate never passes through floating point:
        // 29.97 starts as 29/1, becomes 2900/100, and adding 97 makes it 2997/100.
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            num *= 10;
            den *= 10;
        }
        num += places;
    }
    // Checks 1 <= num/den <= 1000 without dividing. It is also what refuses 1000.5, whose whole
    // part passed above: 10005 > 1000 * 10.
    if (num < den || num > 1000 * den) {
        return false;
    }
    // Lowest terms make equal rates identical: 60, 60.0 and 120/2 all become 60/1. den is at least
    // 1 here, so the divisor is never zero.
    const std::uint64_t common = std::gcd(num, den);
    rate = Rate{static_cast<std::int64_t>(num / common), static_cast<std::int64_t>(den / common)};
    return true;
}

// Indexed by the enumerator's value, so the names must stand in the order of Format's enumerators,
// and a new format needs its name here.
std::string format_name(Format format) {
    constexpr const char* NAMES[] = {"png", "gif", "y4m", "raw", "mp4", "webm", "mkv"};
    return NAMES[static_cast<int>(format)];
}

// Matches exactly, capitals included. format stays untouched when nothing matches, which
// parse_options relies on to keep its png fallback.
bool format_named(std::string_view name, Format& format) {
    for (const FormatName& written : WRITTEN_FORMATS) {
        if (name == written.name) {
            format = written.format;
            return true;
        }
    }
    return false;
}

std::string lower_case(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char matters: tolower is undefined for a negative char, such as a
        // byte of a non-ASCII path may be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The extension of the path's last component, in lower case, or "".
std::string extension_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "a.b/clip" the dot is at 1 and the slash
    // at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return lower_case(path.substr(dot + 1));
}

// An exact comparison, so the extension must come in lower case, as extension_of returns it.
bool names_other_format(const std::string& extension) {
    for (const char* other : OTHER_FORMAT_EXTENSIONS) {
        if (extension == other) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string written_format_list() {
    std::string list;
    const std::size_t count = std::size(WRITTEN_FORMATS);
    for (std::size_t i = 0; i < count; ++i) {
        // Commas between the names and "or" before the last: three names read "a, b or c".
        list += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        list += WRITTEN_FORMATS[i].name;
    }
    return list;
}

// The text holds % signs, so it must be printed as it is, as main does with fputs, and never used
// as a printf format. Its limits and defaults are written out by hand; a change to a constant
// needs one here, and in the error messages below.
const char* usage() {
    return "usage: tilewave-capture [--frame N | --time T] [--count C] [--format F]\n"
           "                        [--size WxH] [--rate R] -o PATH\n"
           "\n"
           "Renders frames of the tilewave effect without a display and writes them.\n"
           "\n"
           "  --frame N   start at frame N of the running effect (default 0);\n"
           "              N from 0 to 9223372036854775807\n"
           "  --time T    start at effect time T instead, a decimal from 0 to 262144\n"
           "  --count C   write C consecutive frames (default 1)\n"
           "  --format F  png: one 8-bit indexed PNG a frame; for C > 1 PATH holds %d\n"
           "                   (or %06d and the like) for the frame number\n"
           "              gif: one looping animated GIF at the effect's speed\n"
           "              y4m: a YUV4MPEG2 video stream at 70.086 frames a second\n"
           "              raw: 64000 palette indices a frame, back to back\n"
           "              mp4: H.264 video, for sharing: plays everywhere, its index\n"
           "                   first\n"
           "              webm: VP9 video, for web pages: smaller than the mp4\n"
           "              mkv: FFV1 video, lossless: every grey kept exactly\n"
           "              (default: from the extension of PATH, else png)\n"
           "  --size WxH  the picture fitted at 4:3 into W x H with black bars, from\n"
           "              320x240 to 7680x4320 (png, gif, mp4, webm, mkv; video\n"
           "              default 1440x1080); 320x200 is the frame as it is\n"
           "  --rate R    video frames a second, such as 60, 29.97 or 30000/1001, at the\n"
           "              effect's real speed (default: 60 for mp4 and webm, as screens\n"
           "              and sites show video; 70.086 for mkv, one a refresh)\n"
           "  -o PATH     the file to write; - is standard output (gif, y4m, raw, webm,\n"
           "              mkv)\n"
           "  --help      this text\n"
           "  --version   the version\n"
           "\n"
           "Files appear whole or not at all: a sequence of PNG files goes into place\n"
           "only when every frame is written, and a failure or SIGINT, SIGTERM or SIGHUP\n"
           "leaves every earlier file as it was. A device or FIFO is written directly.\n"
           "\n"
           "exit status: 0 written; 2 bad input, or the output cannot be written;\n"
           "3 out of memory; 128 + N ended by signal N\n"
           "\n"
           "examples: tilewave-capture --count 700 -o clip.mp4\n"
           "          tilewave-capture --count 700 --size 1920x1080 -o clip.webm\n";
}

// Accepts %% and %d with up to two digits of width, and counts the latter. valid is set only once
// the whole path has been scanned, so a stray % anywhere, even at the end, leaves it unset; how
// many conversions are allowed is up to the caller.
FramePattern check_frame_pattern(const std::string& path) {
    FramePattern result;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            continue;
        }
        ++i;
        if (i < path.size() && path[i] == '%') {
            continue;
        }
        const std::size_t width_start = i;
        while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) {
            ++i;
        }
        // The two-digit limit keeps the padding in frame_path to at most 99 characters.
        if (i >= path.size() || path[i] != 'd' || i - width_start > 2) {
            return result;
        }
        ++result.conversions;
    }
    result.valid = true;
    return result;
}

// Does no checking of its own: the pattern must have passed check_frame_pattern, or the character
// after a % could be misread. Numbers are put in by hand rather than by printf, so the path never
// serves as a format string.
std::string frame_path(const std::string& pattern, std::uint64_t frame) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        ++i;
        if (pattern[i] == '%') {
            out += '%';
            continue;
        }
        // A leading 0 is both the zero flag and the first digit of the width, where it adds
        // nothing: for frame 42, %06d gives 000042 and %6d pads with four spaces.
        const bool zeros = pattern[i] == '0';
        std::size_t width = 0;
        while (std::isdigit(static_cast<unsigned char>(pattern[i]))) {
            width = width * 10 + static_cast<std::size_t>(pattern[i] - '0');
            ++i;
        }
        std::string number = std::to_string(frame);
        // A number longer than the width is kept whole, so distinct frames never share a name. i
        // now stands on the d, which the loop's own step passes over.
        if (number.size() < width) {
            number.insert(0, width - number.size(), zeros ? '0' : ' ');
        }
        out += number;
    }
    return out;
}

// Whatever is not mp4 or webm comes out as mkv, so callers ask is_video first.
VideoContainer container_of(Format format) {
    return format == Format::mp4    ? VideoContainer::mp4
           : format == Format::webm ? VideoContainer::webm
                                    : VideoContainer::mkv;
}

ParsedOptions parse_options(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    bool frame_given = false;
    bool time_given = false;
    bool count_given = false;
    bool format_given = false;
    bool path_given = false;
    bool rate_given = false;
    // Returns a copy of parsed with the error set. The options in it may be half filled, so they
    // mean nothing beside an error.
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Ends the parse at once, so later arguments go unread, but an error in an earlier one has
        // already been returned.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return parsed;
        }
        if (arg == "--version") {
            o.version = true;
            return parsed;
        }
        std::string_view name = arg;
        std::string_view value;
        bool has_value = false;
        const std::size_t equals = arg.find('=');
        // Only long options take =. The first one splits, so --output=a=b names the path a=b,
        // while -o=a is an unknown option.
        if (arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        const bool known = name == "--frame" || name == "--time" || name == "--count" ||
                           name == "--format" || name == "--size" || name == "--rate" ||
                           name == "-o" || name == "--output";
        // Checked before a value is fetched, so a mistyped last option is reported as unknown, not
        // as lacking a value.
        if (!known) {
            return fail("unknown option " + quoted(arg) + " (see --help)");
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                return fail(shown(name) + " needs a value");
            }
            // The next argument is taken whatever it looks like: "-o --help" names a file called
            // --help.
            value = argv[++i];
        }
        if (name == "--frame") {
            if (frame_given) {
                return fail("--frame is given twice");
            }
            frame_given = true;
            if (!parse_whole(value, MAX_FRAME, o.first_frame)) {
                return fail("--frame must be a whole number from 0 to 9223372036854775807, not " +
                            quoted(value));
            }
        } else if (name == "--time") {
            if (time_given) {
                return fail("--time is given twice");
            }
            time_given = true;
            double t = 0.0;
            // parse_decimal takes no minus sign, so only the upper limit needs a test.
            if (!parse_decimal(value, t) || t > MAX_TIME) {
                return fail("--time must be a decimal number from 0 to 262144, not " +
                            quoted(value));
            }
            o.start_at_time = true;
            o.start_time = static_cast<float>(t); // as the driver stores it
        } else if (name == "--count") {
            if (count_given) {
                return fail("--count is given twice");
            }
            count_given = true;
            std::uint64_t c = 0;
            // parse_whole has no lower limit, hence the separate test for 0.
            if (!parse_whole(value, static_cast<std::uint64_t>(MAX_COUNT), c) || c == 0) {
                return fail("--count must be a whole number from 1 to 2147483647, not " +
                            quoted(value));
            }
            o.count = static_cast<std::int64_t>(c);
        } else if (name == "--format") {
            if (format_given) {
                return fail("--format is given twice");
            }
            format_given = true;
            if (!format_named(value, o.format)) {
                return fail("unknown format " + quoted(value) + ": use " + written_format_list());
            }
        } else if (name == "--size") {
            if (o.size_given) {
                return fail("--size is given twice");
            }
            o.size_given = true;
            // The frame's own 320x200 is let through first, since its height is below the scaled
            // minimum of 240.
            if (!parse_size(value, o.width, o.height) ||
                (!is_native_size(o.width, o.height) &&
                 (o.width < MIN_SCALED_WIDTH || o.height < MIN_SCALED_HEIGHT ||
                  o.width > MAX_SCALED_WIDTH || o.height > MAX_SCALED_HEIGHT))) {
                return fail("--size must be WxH from 320x240 to 7680x4320, or 320x200 for the "
                            "frame as it is, not " +
                            quoted(value));
            }
        } else if (name == "--rate") {
            if (rate_given) {
                return fail("--rate is given twice");
            }
            rate_given = true;
            if (!parse_rate(value, o.rate)) {
                return fail("--rate must be from 1 to 1000 frames a second, as 60, 29.97 or "
                            "30000/1001, not " +
                            quoted(value));
            }
        } else {
            // -o and --output share this flag, so giving one of each is also refused.
            if (path_given) {
                return fail("-o is given twice");
            }
            path_given = true;
            if (value.empty()) {
                return fail("-o needs a path, or - for standard output");
            }
            o.path = value;
        }
    }
    if (frame_given && time_given) {
        return fail("--frame and --time cannot both be given");
    }
    if (!path_given) {
        return fail("no output: give -o PATH, or -o - for standard output");
    }
    if (!format_given) {
        if (o.path == "-") {
            return fail("writing to standard output needs --format gif, y4m, raw, webm or mkv");
        }
        const std::string extension = extension_of(o.path);
        if (names_other_format(extension)) {
            return fail(quoted(o.path) + ": tilewave-capture does not write " + shown(extension) +
                        "; it writes " + written_format_list() + " (or give --format)");
        }
        o.format = Format::png; // no extension, or one of no image format
        // The result is ignored on purpose: an extension that names no written format leaves png
        // in place.
        format_named(extension, o.format);
    }
    if (o.size_given && (o.format == Format::raw || o.format == Format::y4m)) {
        return fail("--size is for png, gif, mp4, webm and mkv: raw and y4m hold the 320 x 200 "
                    "frame");
    }
    if (rate_given && !is_video(o.format)) {
        return fail("--rate is for mp4, webm and mkv");
    }
    // The defaults go in before the checks below, so those test the size that will really be used.
    // size_given stays false for a default size; main scales video regardless of it.
    if (is_video(o.format)) {
        if (!VIDEO_FORMATS) {
            return fail("this build of tilewave-capture has no video formats (mp4, webm, mkv): "
                        "use y4m");
        }
        if (!rate_given) {
            o.rate = default_rate(container_of(o.format));
        }
        if (!o.size_given) {
            o.width = DEFAULT_VIDEO_WIDTH;
            o.height = DEFAULT_VIDEO_HEIGHT;
        }
        if (needs_even_size(container_of(o.format)) && (o.width % 2 != 0 || o.height % 2 != 0)) {
            return fail(format_name(o.format) + " needs an even width and height, not " +
                        std::to_string(o.width) + "x" + std::to_string(o.height));
        }
        if (o.path == "-" && !streams_without_seeking(container_of(o.format))) {
            return fail("mp4 cannot be written to standard output: use a file, or webm or mkv");
        }
    }
    // Only PNG paths are patterns; for the other formats a % is an ordinary character.
    if (o.format == Format::png) {
        if (o.path == "-") {
            return fail("png cannot be written to standard output: use a file, or gif, y4m or raw");
        }
        const FramePattern pattern = check_frame_pattern(o.path);
        if (!pattern.valid || pattern.conversions > 1) {
            return fail("the PNG path " + quoted(o.path) +
                        " may hold one %d (or %06d) for the frame number, and no other %");
        }
        // Without a conversion every frame would get the same path. A single frame may do without
        // one.
        if (o.count > 1 && pattern.conversions == 0) {
            return fail("for more than one PNG frame the path needs %d (or %06d) for the frame "
                        "number, as in frame-%06d.png");
        }
    }
    return parsed;
}

} // namespace capture

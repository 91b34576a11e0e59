/*
 * Turns the command line into a checked Options value and produces the help text. parse_options
 * walks the arguments, finds each in the OPTIONS table and lets the entry's set function store the
 * value or leave an error in Reading. When all are read, check_together fills in what depends on
 * the format and refuses combinations that do not fit, which must wait until then because options
 * come in any order. usage and option_spellings read the same table, so a new entry is parsed and
 * documented at once. The frame pattern functions serve both the check here and the naming of the
 * PNG files.
 */
#include "capture/options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string_view>
#include <vector>

#include "capture/scaled/scaled_picture.h"
#include "output/messages.h"

namespace capture {

namespace {

// A whole number of digits only, at most `max`.
bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    std::uint64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes no sign or leading space for an unsigned type and reports overflow itself.
    // The test of `end` refuses anything left over, as in "12a". On failure `value` keeps what it
    // had.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || v > max) {
        return false;
    }
    value = v;
    return true;
}

// A plain decimal: digits with an optional fraction and exponent, no sign,
// no hexadecimal, no inf or nan.
bool parse_decimal(std::string_view text, double& value) {
    // Looking at the first character keeps out "-1", "inf" and "nan", which from_chars would read.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) {
        return false;
    }
    double v = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // "0x10" stops after the 0 and fails the test of `end`; "1e999" is out of range and comes back
    // as an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

// WxH, two whole numbers.
bool parse_size(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    // The limit of 99999 only makes the casts to int harmless; set_size applies the real bounds.
    // In "640x480x2" the second part is "480x2", which is not a whole number and is refused.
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
    if (slash != std::string_view::npos) {
        if (!parse_whole(text.substr(0, slash), 1'000'000, num) ||
            !parse_whole(text.substr(slash + 1), 1'000'000, den) || den == 0) {
            return false;
        }
    } else {
        // Without a dot, substr(0, npos) below is the whole text. With one, digits are needed on
        // both sides: ".5" and "60." are refused.
        const std::size_t dot = text.find('.');
        const std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        std::uint64_t places = 0;
        if (!parse_whole(text.substr(0, dot), 1000, num) ||
            (dot != std::string_view::npos &&
             (fraction.empty() || fraction.size() > 3 || !parse_whole(fraction, 999, places)))) {
            return false;
        }
        // Each decimal place scales both parts by ten, which keeps the rate exact. "29.97" starts
        // as 29/1, becomes 2900/100 and, with the 97 added, 2997/100.
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            num *= 10;
            den *= 10;
        }
        num += places;
    }
    // The range is tested by multiplying, so nothing is rounded: 0.999 is 999/1000 and fails, as
    // does 1000.5. The parts are at most 1000000, so 1000 * den is far from overflowing.
    if (num < den || num > 1000 * den) {
        return false;
    }
    const std::uint64_t common = std::gcd(num, den);
    rate = Rate{static_cast<std::int64_t>(num / common), static_cast<std::int64_t>(den / common)};
    return true;
}

std::string lower_case(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char holds for non-ASCII bytes
        // where it is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The extension of the path's last component, in lower case, or "".
std::string extension_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "out.d/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return lower_case(path.substr(dot + 1));
}

bool names_other_format(const std::string& extension) {
    for (const char* other : OTHER_FORMAT_EXTENSIONS) {
        if (extension == other) {
            return true;
        }
    }
    return false;
}

// The command line as it is read: the options so far, and the first error.
struct Reading {
    // Refers to the options inside parse_options' result, so what a setter stores is in the result
    // at once.
    Options& options;
    std::string error;
};

// Each option sets its field from its value, or says why the value is bad.
bool set_frame(Reading& r, std::string_view value) {
    // parse_whole leaves the field alone on failure, so it can be given directly.
    if (!parse_whole(value, MAX_FRAME, r.options.first_frame)) {
        r.error =
            "--frame must be a whole number from 0 to 9223372036854775807, not " + quoted(value);
        return false;
    }
    return true;
}

bool set_time(Reading& r, std::string_view value) {
    double t = 0.0;
    // The bound is tested on the double, before narrowing to float could round a value just above
    // it down to it.
    if (!parse_decimal(value, t) || t > MAX_TIME) {
        r.error = "--time must be a decimal number from 0 to 262144, not " + quoted(value);
        return false;
    }
    r.options.start_at_time = true;
    r.options.start_time = static_cast<float>(t); // as the driver stores it
    return true;
}

bool set_count(Reading& r, std::string_view value) {
    std::uint64_t c = 0;
    // Zero passes parse_whole and is refused here, as a capture has at least one frame.
    if (!parse_whole(value, static_cast<std::uint64_t>(MAX_COUNT), c) || c == 0) {
        r.error = "--count must be a whole number from 1 to 2147483647, not " + quoted(value);
        return false;
    }
    r.options.count = static_cast<std::int64_t>(c);
    return true;
}

bool set_format(Reading& r, std::string_view value) {
    const FormatInfo* format = format_named(value);
    if (format == nullptr) {
        r.error = "unknown format " + quoted(value) + ": use " + written_format_list();
        return false;
    }
    r.options.format = format->format;
    return true;
}

// "WxH" as messages write a size.
std::string size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool set_codec(Reading& r, std::string_view value) {
    const CodecInfo* codec = codec_named(value);
    if (codec == nullptr) {
        r.error = "unknown codec " + quoted(value) + ": use " + codec_names();
        return false;
    }
    // Whether the format carries this codec is left to check_together, since --format or the path
    // may come later on the command line.
    r.options.codec = codec->codec;
    return true;
}

bool set_size(Reading& r, std::string_view value) {
    Options& o = r.options;
    // Tells check_together to keep this size and not put the format's default in its place.
    o.size_given = true;
    // parse_size must come first: the bounds are tested on the numbers it stores. The native size
    // is let through on its own, whatever the bounds for scaled pictures.
    if (!parse_size(value, o.width, o.height) ||
        (!is_native_size(o.width, o.height) &&
         (o.width < MIN_SCALED_WIDTH || o.height < MIN_SCALED_HEIGHT ||
          o.width > MAX_SCALED_WIDTH || o.height > MAX_SCALED_HEIGHT))) {
        r.error = "--size must be WxH from " + size_text(MIN_SCALED_WIDTH, MIN_SCALED_HEIGHT) +
                  " to " + size_text(MAX_SCALED_WIDTH, MAX_SCALED_HEIGHT) + ", or " +
                  size_text(NATIVE_WIDTH, NATIVE_HEIGHT) + " for the frame as it is, not " +
                  quoted(value);
        return false;
    }
    return true;
}

bool set_rate(Reading& r, std::string_view value) {
    if (!parse_rate(value, r.options.rate)) {
        r.error = "--rate must be from 1 to 1000 frames a second, as 60, 29.97 or 30000/1001, "
                  "not " +
                  quoted(value);
        return false;
    }
    return true;
}

bool set_path(Reading& r, std::string_view value) {
    // Reached by --output= or by an empty argument after -o.
    if (value.empty()) {
        r.error = "-o needs a path, or - for standard output";
        return false;
    }
    r.options.path = value;
    return true;
}

bool set_help(Reading& r, std::string_view) {
    r.options.help = true;
    return true;
}

bool set_version(Reading& r, std::string_view) {
    r.options.version = true;
    return true;
}

// The text of --help beside --size, its bounds from the constants.
std::string size_help() {
    return "the picture fitted at 4:3 into W x H with black bars,\nfrom " +
           size_text(MIN_SCALED_WIDTH, MIN_SCALED_HEIGHT) + " to " +
           size_text(MAX_SCALED_WIDTH, MAX_SCALED_HEIGHT) +
           " (png, gif, mp4, webm, mkv;\n"
           "video default 1440x1080); " +
           size_text(NATIVE_WIDTH, NATIVE_HEIGHT) + " is the frame as it is";
}

// The options, in the order --help lists them. `help` is the text beside
// the option, its lines broken, after the lines of the format table for the
// option that names a format; `help_of` makes it where it holds numbers.
struct Option {
    char short_name; // 0 for none
    const char* long_name;
    // Being null also makes the option a plain switch: parse_options then takes no value for it.
    const char* value; // what the value is called in --help; nullptr: no value
    const char* help;
    // Stores the value in the options and returns true, or sets the error and returns false.
    // Switches are called with an empty value.
    bool (*set)(Reading&, std::string_view);
    bool lists_formats = false;
    // Takes the place of `help` when set, so `help` may then be null.
    std::string (*help_of)() = nullptr;
};

constexpr Option OPTIONS[] = {
    {0, "frame", "N",
     "start at frame N of the running effect (default 0);\n"
     "N from 0 to 9223372036854775807",
     set_frame},
    {0, "time", "T", "start at effect time T instead, a decimal from 0 to\n262144", set_time},
    {0, "count", "C", "write C consecutive frames (default 1)", set_count},
    {0, "format", "F", "(default: from the extension of PATH, else png)", set_format, true},
    {0, "codec", "CODEC",
     "the video's codec: h264 plays everywhere (mp4, mkv),\n"
     "av1 is the smallest (mp4, webm, mkv), vp9 suits older\n"
     "browsers (webm, mp4, mkv), ffv1 is exact (mkv); default:\n"
     "h264 for mp4, vp9 for webm, ffv1 for mkv",
     set_codec},
    {0, "size", "WxH", nullptr, set_size, false, size_help},
    {0, "rate", "R",
     "video frames a second, such as 60, 29.97 or 30000/1001,\n"
     "at the effect's real speed (default: 60 for mp4 and\n"
     "webm, as screens and sites show video; 70.086 for mkv,\n"
     "one a refresh)",
     set_rate},
    {'o', "output", "PATH",
     "the file to write; - is standard output (gif, y4m, raw,\n"
     "webm, mkv)",
     set_path},
    {'h', "help", nullptr, "this text", set_help},
    {0, "version", nullptr, "the version", set_version},
};
// A position in OPTIONS also serves as the position in the array of options given.
constexpr std::size_t OPTION_COUNT = std::size(OPTIONS);

// How a message names the option: -o, --frame.
std::string name_of(const Option& option) {
    return option.short_name != 0 ? std::string{'-', option.short_name}
                                  : std::string("--") + option.long_name;
}

// "  -o, --output PATH" or "      --frame N".
std::string spelling_of(const Option& option) {
    // Both beginnings are six characters wide, so the long names line up in the help.
    std::string text = option.short_name != 0 ? std::string("  -") + option.short_name + ", "
                                              : std::string(6, ' ');
    text += std::string("--") + option.long_name;
    if (option.value != nullptr) {
        text += std::string(" ") + option.value;
    }
    return text;
}

// constexpr so that the positions below are worked out while compiling.
constexpr const Option* long_option(std::string_view name) {
    for (const Option& option : OPTIONS) {
        if (name == option.long_name) {
            return &option;
        }
    }
    return nullptr;
}

// The option that `name` spells: its whole name, or as getopt_long takes
// it, the start of exactly one ("--fr" for --frame). Sets `candidates` for
// a start that more than one option shares.
const Option* long_option_spelled(std::string_view name, std::string& candidates) {
    // A whole name wins at once, so an option stays usable even if another one's name should begin
    // with it.
    if (const Option* whole = long_option(name)) {
        return whole;
    }
    std::vector<const Option*> starting;
    for (const Option& option : OPTIONS) {
        // Every name starts with the empty string, so "--=x" would otherwise count as sharing all
        // of them.
        if (!name.empty() && std::string_view(option.long_name).starts_with(name)) {
            starting.push_back(&option);
        }
    }
    if (starting.size() == 1) {
        return starting.front();
    }
    // Reached with no match or with several. With none, candidates stays empty, which is how the
    // caller tells an unknown option from an ambiguous one. "--c" gives "--count or --codec".
    for (std::size_t i = 0; i < starting.size(); ++i) {
        candidates += (i == 0 ? "" : i + 1 == starting.size() ? " or " : ", ");
        candidates += std::string("--") + starting[i]->long_name;
    }
    return nullptr;
}

constexpr const Option* short_option(char name) {
    for (const Option& option : OPTIONS) {
        // Most options have 0 here, meaning no short name, which must not match anything.
        if (option.short_name != 0 && name == option.short_name) {
            return &option;
        }
    }
    return nullptr;
}

// Plain functions, because format_list takes a function pointer.
bool can_stream(const FormatInfo& f) { return f.streams; }
bool still_format_streams(const FormatInfo& f) { return f.streams && !f.needs_libav; }
bool video_format_streams(const FormatInfo& f) { return f.streams && f.needs_libav; }
bool takes_size(const FormatInfo& f) { return f.sizes != Sizes::frame; }
bool frame_only(const FormatInfo& f) { return f.sizes == Sizes::frame; }
bool takes_rate(const FormatInfo& f) { return f.rate_option; }
bool needs_libav(const FormatInfo& f) { return f.needs_libav; }

constexpr std::size_t index_of(const Option* option) {
    // Valid only for a pointer into OPTIONS. For the constants below this is checked by the
    // compiler: a misspelled name gives a null pointer, and the subtraction is then no constant
    // expression.
    return static_cast<std::size_t>(option - OPTIONS);
}

// The options that checks of the whole command line look at.
constexpr std::size_t FRAME = index_of(long_option("frame"));
constexpr std::size_t TIME = index_of(long_option("time"));
constexpr std::size_t FORMAT = index_of(long_option("format"));
constexpr std::size_t RATE = index_of(long_option("rate"));
constexpr std::size_t CODEC = index_of(long_option("codec"));
constexpr std::size_t OUTPUT = index_of(long_option("output"));

// What the options say together, and what the format makes of them.
bool check_together(Reading& r, const bool (&given)[OPTION_COUNT]) {
    // The order matters: the format is settled first, then each check and default for rate, codec
    // and size builds on it. `given` is needed beside the options, as a field alone does not show
    // whether it was set or holds its default.
    Options& o = r.options;
    if (given[FRAME] && given[TIME]) {
        r.error = "--frame and --time cannot both be given";
        return false;
    }
    if (!given[OUTPUT]) {
        r.error = "no output: give -o PATH, or -o - for standard output";
        return false;
    }
    if (!given[FORMAT]) {
        // Standard output has no extension to take a format from.
        if (o.path == "-") {
            r.error =
                "writing to standard output needs --format " + format_list(can_stream, " or ");
            return false;
        }
        const std::string extension = extension_of(o.path);
        // "shot.jpg" is refused, while an extension in neither list, as in "shot.out", falls
        // through to PNG.
        if (names_other_format(extension)) {
            r.error = quoted(o.path) + ": tilewave-capture does not write " + shown(extension) +
                      "; it writes " + written_format_list() + " (or give --format)";
            return false;
        }
        const FormatInfo* named = format_with_extension(extension);
        o.format = named != nullptr ? named->format : Format::png; // else no image format's
    }
    const FormatInfo& format = format_info(o.format);
    if (o.size_given && format.sizes == Sizes::frame) {
        r.error = "--size is for " + format_list(takes_size, " and ") + ": " +
                  format_list(frame_only, " and ") + " hold the " + std::to_string(NATIVE_WIDTH) +
                  " x " + std::to_string(NATIVE_HEIGHT) + " frame";
        return false;
    }
    if (given[RATE] && !format.rate_option) {
        r.error = "--rate is for " + format_list(takes_rate, " and ");
        return false;
    }
    if (!given[RATE]) {
        // The default belongs to the format: 60 for mp4, 70.086 for mkv, 50 for gif.
        o.rate = format.rate;
    }
    // Comes before the test of the codec itself, so that a format with no codecs never reaches the
    // message that lists them.
    if (given[CODEC] && !format.needs_libav) {
        r.error = "--codec is for " + format_list(needs_libav, " and ");
        return false;
    }
    // mp4 with ffv1 ends here with "mp4 carries h264, av1 or vp9, not ffv1".
    if (given[CODEC] && !carries(format, o.codec)) {
        r.error = std::string(format.name) + " carries " + codec_list(format) + ", not " +
                  codec_info(o.codec).name;
        return false;
    }
    if (!given[CODEC]) {
        // Formats that are not video have an empty list, so this gives them Codec::none.
        o.codec = format.codecs[0];
    }
    if (format.needs_libav && !VIDEO_FORMATS) {
        r.error = "this build of tilewave-capture has no video formats (" +
                  format_list(needs_libav, ", ") + "): use y4m";
        return false;
    }
    if (!o.size_given) {
        o.width = format.size.width;
        o.height = format.size.height;
    }
    // needs_libav has to be asked first: codec_info answers none with the h264 row, and a PNG of
    // odd width would be refused. The size must be settled by now, default or given.
    if (format.needs_libav && codec_info(o.codec).even_size &&
        (o.width % 2 != 0 || o.height % 2 != 0)) {
        // The codec is named only when it is not the format's default: "mp4 needs ..." but "mkv
        // with h264 needs ...".
        r.error =
            std::string(format.name) +
            (o.codec == format.codecs[0] ? "" : std::string(" with ") + codec_info(o.codec).name) +
            " needs an even width and height, not " + std::to_string(o.width) + "x" +
            std::to_string(o.height);
        return false;
    }
    if (o.path == "-" && !format.streams) {
        // Suggests formats of the same kind: webm or mkv in place of mp4; gif, y4m or raw in place
        // of png.
        r.error =
            std::string(format.name) + " cannot be written to standard output: use a file, or " +
            format_list(format.needs_libav ? video_format_streams : still_format_streams, " or ");
        return false;
    }
    // Only PNG paths are patterns. Other formats use the path as it stands, percent signs
    // included.
    if (o.format == Format::png) {
        const FramePattern pattern = parse_frame_pattern(o.path);
        if (!pattern.valid || pattern.conversions > 1) {
            r.error = "the PNG path " + quoted(o.path) +
                      " may hold one %d (or %06d) for the frame number, and no other %";
            return false;
        }
        // Without a number in the path, all the frames would go to the same file.
        if (o.count > 1 && pattern.conversions == 0) {
            r.error = "for more than one PNG frame the path needs %d (or %06d) for the frame "
                      "number, as in frame-%06d.png";
            return false;
        }
    }
    return true;
}

// Breaks `text` into its lines.
template <typename Each> void for_each_line(std::string_view text, Each each) {
    while (!text.empty()) {
        // With no newline left, `end` is npos and substr takes the rest. A newline at the very end
        // adds no empty line.
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// Where the help text starts. add_line resizes to this width, which would cut a longer spelling
// short; the longest now, "  -o, --output PATH", takes 19.
constexpr std::size_t HELP_COLUMN = 21;

} // namespace

std::string written_format_list() {
    // Defined beside its users here, though formats.h declares it.
    return format_list([](const FormatInfo&) { return true; }, " or ");
}

std::string usage() {
    std::string text = "usage: tilewave-capture [--frame N | --time T] [--count C] [--format F]\n"
                       "                        [--codec CODEC] [--size WxH] [--rate R] -o PATH\n"
                       "\n"
                       "Renders frames of the tilewave effect without a display and writes them.\n"
                       "\n";
    for (const Option& option : OPTIONS) {
        std::string line = spelling_of(option);
        // The first call puts the option's spelling before the help. It then clears `line`, so
        // later calls for the same option get blanks of the same width.
        const auto add_line = [&text, &line](std::string_view help) {
            line.resize(HELP_COLUMN, ' ');
            text += line;
            text += help;
            text += '\n';
            line.clear();
        };
        for (const FormatInfo& format :
             option.lists_formats ? formats() : std::span<const FormatInfo>()) {
            const std::string name = std::string(format.name) + ": ";
            // Only the first line shows the format's name; the others are indented by its length.
            // `first` lives in the lambda, so it starts as true again for each format.
            for_each_line(format.help, [&, first = true](std::string_view format_help) mutable {
                add_line((first ? name : std::string(name.size(), ' ')) + std::string(format_help));
                first = false;
            });
        }
        // The string is a temporary that lasts until the call returns, so the views handed to
        // add_line stay valid.
        for_each_line(option.help_of != nullptr ? option.help_of() : std::string(option.help),
                      add_line);
    }
    text += "\n"
            "A value follows its option (--size 640x480) or is joined to it (--size=640x480,\n"
            "-oPATH); -- ends the options. A long option may be cut to any start that no\n"
            "other shares (--fr 7 is --frame 7).\n"
            "\n"
            "Files appear whole or not at all: a sequence of PNG files goes into place\n"
            "only when every frame is written, and a failure or a signal that ends the\n"
            "run (SIGINT, SIGTERM, SIGHUP, SIGQUIT ...) leaves every earlier file as it\n"
            "was. A device or FIFO is written directly.\n"
            "\n"
            "exit status: 0 written; 2 bad input, or the output cannot be written;\n"
            "3 out of memory; 128 + N ended by signal N (141: the reader of a pipe has\n"
            "gone, nothing printed)\n"
            "\n"
            "examples: tilewave-capture --count 700 -o clip.mp4\n"
            "          tilewave-capture --count 700 --size 1920x1080 -o clip.webm\n";
    return text;
}

std::string option_spellings() {
    std::string spellings;
    for (const Option& option : OPTIONS) {
        if (option.short_name != 0) {
            spellings += std::string{'-', option.short_name, ' '};
        }
        spellings += std::string("--") + option.long_name + " ";
    }
    // Takes off the space after the last spelling.
    spellings.pop_back();
    return spellings;
}

FramePattern parse_frame_pattern(const std::string& path) {
    FramePattern pattern;
    // Text is collected in `before` until the first conversion, then in `after`.
    std::string* text = &pattern.before;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            *text += path[i];
            continue;
        }
        ++i;
        // "%%" stands for one percent sign. A single one at the end of the path gets past this
        // test and is refused below.
        if (i < path.size() && path[i] == '%') {
            *text += '%';
            continue;
        }
        const std::size_t width_start = i;
        while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) {
            ++i;
        }
        // Allows at most two digits between % and d: "%06d" passes, "%123d" does not. What was
        // collected is dropped, and `valid` is never set.
        if (i >= path.size() || path[i] != 'd' || i - width_start > 2) {
            return FramePattern{};
        }
        // Further conversions are counted but not stored, so that check_together can refuse a path
        // with more than one.
        if (++pattern.conversions == 1) {
            // "%06d" sets zeros, and its width goes from 0 to 6, the leading 0 adding nothing.
            // "%d" has no digits, so the width stays 0.
            pattern.zeros = path[width_start] == '0';
            for (std::size_t k = width_start; k < i; ++k) {
                pattern.width = pattern.width * 10 + (path[k] - '0');
            }
            text = &pattern.after;
        }
    }
    // With no conversion the whole path moves to `after`, where frame_path looks for it.
    if (pattern.conversions == 0) {
        std::swap(pattern.before, pattern.after);
    }
    pattern.valid = true;
    return pattern;
}

std::string frame_path(const FramePattern& pattern, std::uint64_t frame) {
    if (pattern.conversions == 0) {
        return pattern.after;
    }
    std::string number = std::to_string(frame);
    // Pads but never cuts, as printf does: with %06d frame 42 gives "000042" and 1234567 stays
    // whole; with %4d frame 42 gets two spaces in front.
    if (number.size() < static_cast<std::size_t>(pattern.width)) {
        number.insert(0, static_cast<std::size_t>(pattern.width) - number.size(),
                      pattern.zeros ? '0' : ' ');
    }
    return pattern.before + number + pattern.after;
}

ParsedOptions parse_options(int argc, const char* const* argv) {
    ParsedOptions parsed;
    Reading r{parsed.options, {}};
    bool given[OPTION_COUNT] = {};
    // An empty message stands for the error a setter or check_together left in `r`.
    const auto fail = [&parsed, &r](std::string message) {
        parsed.error = message.empty() ? std::move(r.error) : std::move(message);
        parsed.options.help = false; // a refused command line prints no help
        parsed.options.version = false;
        return parsed;
    };
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is refused only where an option is expected; in "-o -" it has already been
        // taken as the value. After "--" anything is refused, as there are no arguments besides
        // options.
        if (options_ended || arg == "-" || !arg.starts_with("-")) {
            return fail("unexpected argument " + quoted(arg) +
                        ": tilewave-capture takes only options (see --help)");
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const Option* option = nullptr;
        std::string_view value;
        bool joined = false; // the value in the same argument
        const bool spelled_long = arg.starts_with("--");
        if (spelled_long) {
            const std::size_t equals = arg.find('=');
            std::string candidates;
            // For "--size=640x480" the equals sign is at 6, so four characters from 2 give "size".
            // Without one, npos takes the rest.
            option = long_option_spelled(
                arg.substr(2, equals == std::string_view::npos ? equals : equals - 2), candidates);
            if (!candidates.empty()) {
                return fail("ambiguous option " + quoted(arg) + ": " + candidates +
                            " (see --help)");
            }
            // The sign alone decides, so "--output=" has an empty value and does not take the next
            // argument.
            joined = equals != std::string_view::npos;
            value = joined ? arg.substr(equals + 1) : std::string_view();
        } else {
            // There is a second character, since a lone "-" was refused above.
            option = short_option(arg[1]);
            joined = arg.size() > 2;
            value = arg.substr(2);
        }
        // Short switches cannot be run together: "-hx" is unknown as a whole, while "--help=x"
        // gets its own message below.
        if (option == nullptr || (option->value == nullptr && joined && !spelled_long)) {
            return fail("unknown option " + quoted(arg) + " (see --help)");
        }
        if (option->value == nullptr) {
            if (joined) { // named as it is spelled: --help=x is about --help
                return fail(std::string("--") + option->long_name + " takes no value");
            }
            // --help and --version: the first of them given is done, once
            // the rest of the command line reads well too.
            if (!parsed.options.help && !parsed.options.version) {
                option->set(r, {});
            }
            // Switches are not marked as given, so repeating one is no error.
            continue;
        }
        if (!joined) {
            if (i + 1 >= argc) {
                return fail(shown(arg) + " needs a value");
            }
            // The next argument is the value whatever it looks like: in "--frame --time" the word
            // "--time" goes to set_frame, which refuses it.
            value = argv[++i];
        }
        const std::size_t index = index_of(option);
        // Tested before the setter runs, so a second value never overwrites the first.
        if (given[index]) {
            return fail(name_of(*option) + " is given twice");
        }
        given[index] = true;
        if (!option->set(r, value)) {
            return fail({});
        }
    }
    // Returns before the combined checks, so that --help works without -o.
    if (parsed.options.help || parsed.options.version) {
        return parsed;
    }
    if (!check_together(r, given)) {
        return fail({});
    }
    return parsed;
}

} // namespace capture

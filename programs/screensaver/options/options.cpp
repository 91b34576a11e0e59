/*
 * Turns the command lines of the two screensaver programs into option structs without acting on
 * them. Both parsers stop at the first problem and return it as a one-line message in `error`, so
 * a caller has to look there before it uses the options. The hack's parser first gathers flags
 * from all arguments and then settles where to draw; the Windows one reads a single switch with an
 * optional window number. Numbers from either go through one strict reader, and quoted user text
 * goes through one cleaner that keeps messages on one line.
 */
#include "programs/screensaver/options/options.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace screensaver {

namespace {

// The longest piece of an argument shown in a message.
constexpr std::size_t SHOWN_LENGTH = 60;

// An argument as it can go into a one-line message: in quotes, bytes outside
// printable ASCII as '?', cut to SHOWN_LENGTH with "..." after.
std::string shown(std::string_view text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < SHOWN_LENGTH; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (text.size() > SHOWN_LENGTH) {
        out += "...";
    }
    return out + "'";
}

// An unsigned number in `base`, the whole of `text`, no larger than `max`.
template <typename T> bool parse_whole(std::string_view text, int base, T max, T& value) {
    if (text.empty()) {
        return false;
    }
    T parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    // Refuses text without a leading digit, overflow of T, leftover text as in "12x", and a number
    // that fits T but exceeds max. `value` is written only on success.
    if (error != std::errc{} || end != text.data() + text.size() || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

// "--name" or "-name": the name, else empty.
std::string_view option_name(std::string_view arg) {
    // A bare "--" or "-" has no name and yields the empty view, as does an argument without a
    // dash; the caller then reports it as unknown.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
        return arg.substr(2);
    }
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
        return arg.substr(1);
    }
    return {};
}

} // namespace

bool parse_window_id(const std::string& text, std::uint32_t& id) {
    std::string_view digits = text;
    int base = 10;
    // "0x" alone is too short for this branch, so it is read as decimal and refused at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    // from_chars takes no sign, space or prefix of its own: those are refused.
    std::uint64_t value = 0;
    // The value is read in 64 bits and then limited: 0x100000000 parses but exceeds the maximum.
    // Zero is refused because it cannot name a window.
    if (!parse_whole<std::uint64_t>(digits, base, std::numeric_limits<std::uint32_t>::max(),
                                    value) ||
        value == 0) {
        return false;
    }
    id = static_cast<std::uint32_t>(value);
    return true;
}

ParsedHackOptions parse_hack_options(int argc, const char* const* argv,
                                     const char* xscreensaver_window) {
    ParsedHackOptions parsed;
    HackOptions& options = parsed.options;
    bool root = false;
    bool own_window = false;
    bool window_id = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            if (i + 1 < argc) {
                parsed.error = "unexpected argument " + shown(argv[i + 1]) +
                               " after '--' (the hack takes none)";
                return parsed;
            }
            break;
        }
        const std::string_view name = option_name(arg);
        const std::size_t equals = name.find('=');
        // Without '=', `equals` is npos and substr keeps the whole name; "window-id=5" gives the
        // key "window-id".
        const std::string_view key = name.substr(0, equals);
        if (key == "window-id") {
            std::string value;
            if (equals != std::string_view::npos) {
                value = name.substr(equals + 1);
            } else if (i + 1 < argc) {
                // Advancing i keeps the loop from reading the id as an option. Whatever follows is
                // taken, so "--window-id --root" fails as a bad id.
                value = argv[++i];
            } else {
                parsed.error = "--window-id needs a window id (0x1a00005 or 27262981)";
                return parsed;
            }
            if (!parse_window_id(value, options.window)) {
                parsed.error = "--window-id " + shown(value) +
                               " is not a window id (hexadecimal after 0x, or decimal)";
                return parsed;
            }
            window_id = true;
        } else if (equals != std::string_view::npos) {
            // Only window-id takes a value, so "--root=1" ends here.
            parsed.error = "unknown option " + shown(arg) + " (see --help)";
            return parsed;
        } else if (key == "root") {
            root = true;
        } else if (key == "window") {
            own_window = true;
        } else if (key == "help" || key == "h") {
            options.help = true;
        } else if (key == "version") {
            options.version = true;
        } else {
            parsed.error = "unknown option " + shown(arg) + " (see --help)";
            return parsed;
        }
    }
    // Help and version return before the checks below, so neither a clash of places nor a bad
    // XSCREENSAVER_WINDOW hides them.
    if (options.help || options.version) {
        return parsed;
    }
    // Tested before the window id is considered, so the pair is refused even alongside
    // --window-id.
    if (root && own_window) {
        parsed.error = "--root and --window ask for two places: give one of them";
        return parsed;
    }
    if (xscreensaver_window != nullptr && xscreensaver_window[0] == '\0') {
        xscreensaver_window = nullptr; // set but empty: not set
    }
    // The order of these branches is the precedence. The environment is parsed only when neither
    // --window-id nor --window was given, so a malformed value there does not disturb them.
    if (window_id) {
        options.place = Place::given_window;
    } else if (own_window) {
        options.place = Place::own_window;
    } else if (xscreensaver_window != nullptr) {
        if (!parse_window_id(xscreensaver_window, options.window)) {
            parsed.error = "XSCREENSAVER_WINDOW=" + shown(xscreensaver_window) +
                           " is not a window id (hexadecimal after 0x, or decimal)";
            return parsed;
        }
        options.place = Place::given_window;
        options.window_from_environment = true;
    } else {
        // --root matters only here, once the environment has offered no window.
        options.place = root ? Place::root_window : Place::own_window;
    }
    return parsed;
}

// This text repeats the precedence coded in parse_hack_options, so the two must change together.
const char* hack_usage() {
    return "usage: tilewave-screensaver [--root | --window | --window-id ID]\n"
           "The tilewave effect as an xscreensaver hack, until SIGTERM, SIGINT or SIGHUP.\n"
           "  (nothing)        draw into $XSCREENSAVER_WINDOW, else a window of its own\n"
           "  --root           draw into $XSCREENSAVER_WINDOW, else the root window\n"
           "  --window         a window of its own, for trying it\n"
           "  --window-id ID   draw into window ID (0x1a00005, or decimal 27262981)\n"
           "  --help, --version\n"
           "--window-id wins over --root and --window; --root and --window together are\n"
           "refused. An empty XSCREENSAVER_WINDOW counts as unset.\n";
}

ParsedSaverOptions parse_saver_options(int argc, const char* const* argv) {
    ParsedSaverOptions parsed;
    SaverOptions& options = parsed.options;
    if (argc < 2) {
        return parsed; // nothing given: the settings dialog
    }
    const std::string_view arg = argv[1];
    const bool flag = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
    // Setting bit 0x20 turns 'S' (0x53) into 's' (0x73).
    const char letter = flag ? static_cast<char>(arg[1] | 0x20) : '\0'; // lower case
    // After the letter: nothing, or ":HWND".
    const std::string_view rest = flag ? arg.substr(2) : std::string_view{};
    // "/p:1234" leaves ":1234" in rest; "/px" leaves "x", which is refused below.
    const bool joined = !rest.empty() && rest[0] == ':';
    if (!flag || (letter != 's' && letter != 'p' && letter != 'c' && letter != 'a') ||
        (!rest.empty() && !joined)) {
        parsed.error = "unknown argument " + shown(arg) + ": use /s, /p HWND, /c or /a";
        return parsed;
    }
    std::string_view number;
    // Counts the argv entries consumed, program name included, which makes argv[used] the first
    // surplus one.
    int used = 2;
    if (joined) {
        number = rest.substr(1);
    } else if (argc > 2 && letter != 's') {
        // /s never takes this entry, so "/s 5" is reported as an unexpected argument at the end.
        number = argv[2];
        used = 3;
    }
    if (letter == 's') {
        if (joined) {
            parsed.error = "/s takes no window";
            return parsed;
        }
        options.mode = SaverMode::run;
    } else {
        options.mode = letter == 'p'   ? SaverMode::preview
                       : letter == 'a' ? SaverMode::password
                                       : SaverMode::configure;
        // "/p:" also lands here, its number being empty, while "/c:" passes as a dialog without an
        // owner.
        if (letter == 'p' && number.empty()) {
            parsed.error = "/p needs the window to draw in (/p 1234 or /p:1234)";
            return parsed;
        }
        // The limit is the type's own maximum, so too large a number is caught as overflow. Zero
        // is refused because it stands for no window.
        if (!number.empty() &&
            (!parse_whole<std::uint64_t>(number, 10, std::numeric_limits<std::uint64_t>::max(),
                                         options.window) ||
             options.window == 0)) {
            parsed.error = shown(number) + " is not a window handle (a decimal number)";
            return parsed;
        }
    }
    // For "/c 12 34", used is 3 and "34" is reported.
    if (argc > used) {
        parsed.error = "unexpected argument " + shown(argv[used]) + " after " + shown(arg);
        return parsed;
    }
    return parsed;
}

} // namespace screensaver

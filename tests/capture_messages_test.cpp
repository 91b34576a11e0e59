#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "capture/options.h"
#include "output/messages.h"
#include "tests/support/helpers.h"

namespace {

TEST(ShownText, EscapesWhatATerminalWouldActOnAndCutsLongText) {
    const std::string ellipsis = "\u2026";
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"frame-%06d.png", "frame-%06d.png"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x80\xa6", "caf\xc3\xa9 \xe2\x80\xa6"}, // UTF-8 stays as it is
        {"csi\xc2\x9b", "csi\\xc2\\x9b"},                         // a C1 control, in UTF-8
        {"bad\xff\xc3", "bad\\xff\\xc3"},                         // not UTF-8
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},                               // overlong
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(30, 'a') + ellipsis + std::string(29, 'a')},
        {std::string(100000, 'b') + "end",
         std::string(30, 'b') + ellipsis + std::string(26, 'b') + "end"},
        // Cut between characters, never inside one or inside an escape.
        {[] {
             std::string s;
             for (int i = 0; i < 70; ++i) {
                 s += "\xc3\xa9";
             }
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 30; ++i) {
                 s += "\xc3\xa9";
             }
             s += "\u2026";
             for (int i = 0; i < 29; ++i) {
                 s += "\xc3\xa9";
             }
             return s;
         }()},
        {std::string(29, 'c') + "\n" + std::string(40, 'd'),
         std::string(29, 'c') + ellipsis + std::string(29, 'd')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capture::shown(c.text), c.shown) << c.text.substr(0, 80);
    }
    EXPECT_EQ(capture::quoted("x\ny"), "'x\\ny'");
}

TEST(WrittenFormats, ListedFromTheTable) {
    EXPECT_EQ(capture::written_format_list(), "png, gif, y4m, raw, mp4, webm or mkv");
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The end of the option name that starts at `at` (a lowercase letter, then
// lowercase letters and dashes), or `at` where none starts there.
std::size_t name_end(const std::string& s, std::size_t at) {
    if (at >= s.size() || !is_lower(s[at])) {
        return at;
    }
    std::size_t end = at + 1;
    while (end < s.size() && (is_lower(s[end]) || s[end] == '-')) {
        ++end;
    }
    return end;
}

// The spellings --help gives at the start of its option lines ("  -o,
// --output PATH  the file …": -o and --output): on a line that starts with
// spaces and a dash, up to the first two spaces, each "-x" or "--name" at
// the start or after a space or comma.
std::set<std::string> help_spellings(const std::string& help) {
    std::set<std::string> spellings;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == 0 || first == std::string::npos || line[first] != '-') {
            continue;
        }
        const std::string head = line.substr(first, line.find("  ", first) - first);
        for (std::size_t i = 0; i < head.size(); ++i) {
            if (head[i] != '-' || (i > 0 && head[i - 1] != ' ' && head[i - 1] != ',')) {
                continue;
            }
            const std::size_t dashes = i + 1 < head.size() && head[i + 1] == '-' ? 2 : 1;
            const std::size_t end = name_end(head, i + dashes);
            if (end > i + dashes) {
                spellings.insert(head.substr(i, end - i));
                i = end - 1;
            }
        }
    }
    return spellings;
}

// The spellings in the tags of the man page's OPTIONS section (the line after
// each .TP), as \-o and \-\-output in the source.
std::set<std::string> man_spellings(const std::string& page) {
    std::set<std::string> spellings;
    std::istringstream lines(page);
    bool in_options = false;
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH")) {
            in_options = line == ".SH OPTIONS";
            continue;
        }
        if (in_options && tag) {
            for (std::size_t i = 0; i < line.size(); ++i) {
                const bool two = line.compare(i, 4, "\\-\\-") == 0;
                if (!two && line.compare(i, 2, "\\-") != 0) {
                    continue;
                }
                const std::size_t start = i + (two ? 4 : 2);
                const std::size_t end = name_end(line, start);
                if (end > start) {
                    spellings.insert((two ? "--" : "-") + line.substr(start, end - start));
                    i = end - 1;
                }
            }
        }
        tag = line == ".TP";
    }
    return spellings;
}

// Every option --help lists has its entry in the man page and the other way
// round, and every spelling listed is one the program takes.
TEST(CaptureOptions, HelpAndTheManPageListTheSameOptions) {
    const std::string page = read_file(CAPTURE_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << CAPTURE_MAN_PAGE;
    const std::set<std::string> help = help_spellings(capture::usage());
    const std::set<std::string> man = man_spellings(page);
    EXPECT_EQ(help, man);
    std::istringstream table(capture::option_spellings());
    std::set<std::string> options{std::istream_iterator<std::string>(table), {}};
    EXPECT_EQ(help, options) << "--help lists each option of the table";
    EXPECT_TRUE(options.count("-o") && options.count("--output") && options.count("-h") &&
                options.count("--help") && options.count("--frame") && options.count("--version"));
    for (const std::string& spelling : options) {
        const char* argv[] = {"tilewave-capture", spelling.c_str()};
        const capture::ParsedOptions parsed = capture::parse_options(2, argv);
        EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos)
            << spelling << ": " << parsed.error;
    }
}

} // namespace

namespace {

// A PNG path's frame number: %d, a width, zeros; %% a percent sign; anything
// else after a % refused, and so is a second number.
TEST(FramePattern, NumbersTheFramesAsPrintfWould) {
    const struct {
        const char* pattern;
        std::uint64_t frame;
        const char* path;
    } named[] = {
        {"f-%06d.png", 70, "f-000070.png"}, {"f-%d.png", 7, "f-7.png"},
        {"f-%6d.png", 7, "f-     7.png"},   {"f-%2d.png", 1234, "f-1234.png"},
        {"100%%-%d.png", 7, "100%-7.png"},  {"a%%b.png", 7, "a%b.png"},
        {"still.png", 7, "still.png"},      {"%d", 9223372036854775807ULL, "9223372036854775807"},
    };
    for (const auto& n : named) {
        const capture::FramePattern pattern = capture::parse_frame_pattern(n.pattern);
        EXPECT_TRUE(pattern.valid) << n.pattern;
        EXPECT_EQ(capture::frame_path(pattern, n.frame), n.path) << n.pattern;
    }
    for (const char* bad : {"f-%s.png", "f-%123d.png", "f-%", "f-%06", "f-%-6d.png"}) {
        EXPECT_FALSE(capture::parse_frame_pattern(bad).valid) << bad;
    }
    EXPECT_EQ(capture::parse_frame_pattern("f-%d-%d.png").conversions, 2);
}

} // namespace

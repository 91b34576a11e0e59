#include <gtest/gtest.h>

#include <string>

#include "tools/capture/messages.h"
#include "tools/capture/options.h"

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

} // namespace

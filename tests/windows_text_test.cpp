// The Windows build's text conversion between UTF-8 and UTF-16 (built and
// tested here too: it is plain C++). The expected units are the code
// points' own, written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/windows_text.h"

namespace {

using capture::windows_text::utf16;
using capture::windows_text::utf8;

std::vector<unsigned> units(const std::wstring& text) {
    std::vector<unsigned> out;
    for (wchar_t c : text) {
        out.push_back(static_cast<unsigned>(c));
    }
    return out;
}

TEST(WindowsText, NamesInEveryScriptBecomeTheirCodeUnitsAndComeBack) {
    const struct {
        std::string utf8;
        std::vector<unsigned> utf16;
    } cases[] = {
        {"a/b\\c.png", {'a', '/', 'b', '\\', 'c', '.', 'p', 'n', 'g'}},
        {"\xc3\xb1"
         "and\xc3\xba",
         {0xf1, 'a', 'n', 'd', 0xfa}},                       // ñandú
        {"\xe9\x9b\xaa", {0x96ea}},                          // 雪
        {"\xd0\xbc\xd0\xb8\xd1\x80", {0x43c, 0x438, 0x440}}, // мир
        {"\xce\xa9", {0x3a9}},                               // Ω
        {"\xf0\x9f\x98\x80", {0xd83d, 0xde00}},              // 😀, a surrogate pair
        {"\xf4\x8f\xbf\xbf", {0xdbff, 0xdfff}},              // U+10FFFF, the last
        {"\xef\xbf\xbf", {0xffff}},
        // A lone surrogate, which a Windows name may hold, as its three bytes.
        {"x\xed\xa0\x80y", {'x', 0xd800, 'y'}},
        {"\xed\xbf\xbf", {0xdfff}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(units(utf16(c.utf8)), c.utf16) << c.utf8;
        std::wstring wide;
        for (unsigned u : c.utf16) {
            wide += static_cast<wchar_t>(u);
        }
        EXPECT_EQ(utf8(wide), c.utf8) << c.utf8;
    }
}

// Bytes that are no UTF-8 (never from the wide command line, but from a
// pattern's own bytes) become U+FFFD each rather than vanishing or running
// into the next character.
TEST(WindowsText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const struct {
        std::string utf8;
        std::vector<unsigned> utf16;
    } cases[] = {
        {"a\xff"
         "b",
         {'a', 0xfffd, 'b'}},
        {"\xc3", {0xfffd}},                                     // cut short at the end
        {"\xe9\x9b", {0xfffd, 0xfffd}},                         // cut short: each byte on its own
        {"\xc0\xaf", {0xfffd, 0xfffd}},                         // an overlong '/'
        {"\xf4\x90\x80\x80", {0xfffd, 0xfffd, 0xfffd, 0xfffd}}, // beyond U+10FFFF
        {"\x80z", {0xfffd, 'z'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(units(utf16(c.utf8)), c.utf16);
    }
}

// The long-path rule of the Windows file calls, which Wine does not enforce:
// a name of MAX_PATH (260) UTF-16 units or more goes as its full path under
// \\?\ (a share's under \\?\UNC\), one unit shorter as it is, and a name
// already under \\?\ or \\.\ as it is at any length. Units, not bytes: 259
// characters of two UTF-8 bytes each are still short.
TEST(WindowsText, LongPathsGoUnderTheLongPathPrefix) {
    using capture::windows_text::needs_long_path_prefix;
    using capture::windows_text::with_long_path_prefix;
    const auto path = [](std::wstring start, std::size_t units, wchar_t fill = L'a') {
        start.resize(units, fill);
        return start;
    };
    const struct {
        std::wstring name;
        bool prefixed;
    } names[] = {
        {path(L"C:\\x\\", 259), false},
        {path(L"C:\\x\\", 260), true},
        {path(L"x\\", 4000), true},
        {path(L"\\\\server\\share\\", 260), true},
        {path(L"\\\\?\\C:\\x\\", 4000), false},
        {path(L"\\\\.\\pipe\\", 300), false},
        {L"", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(needs_long_path_prefix(n.name), n.prefixed) << n.name.size() << " units";
    }
    // 259 characters of two bytes each in UTF-8: 518 bytes, 259 units.
    std::string two_byte_name;
    for (int i = 0; i < 259; ++i) {
        two_byte_name += "\xc3\xb1";
    }
    EXPECT_FALSE(needs_long_path_prefix(utf16(two_byte_name)));
    EXPECT_TRUE(needs_long_path_prefix(utf16(two_byte_name + "\xc3\xb1")));

    const std::wstring tail = path(L"", 300);
    EXPECT_EQ(with_long_path_prefix(L"C:\\x\\" + tail), L"\\\\?\\C:\\x\\" + tail);
    EXPECT_EQ(with_long_path_prefix(L"\\\\server\\share\\" + tail),
              L"\\\\?\\UNC\\server\\share\\" + tail);
}

} // namespace

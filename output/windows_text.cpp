/*
 * Converts text both ways by way of single code points, and puts long Windows paths into their
 * prefixed form. utf16 reads its bytes through decode and writes one or two units for each code
 * point; utf8 joins surrogate pairs and hands each result to append_utf8. Malformed bytes become
 * U+FFFD, while a lone surrogate passes through in either direction. The two path functions work
 * on the string alone and make no system call.
 */
#include "output/windows_text.h"

#include <cstdint>

namespace capture::windows_text {

namespace {

constexpr char32_t REPLACEMENT = 0xfffd;

// The code point at text[i] and its length in bytes; a byte that starts no
// sequence is the replacement character, one byte long.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t least = 0;
    // 0xc0 and 0xc1 are left out because they could only start an overlong form, and leads above
    // 0xf4 because they would pass U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        extra = 1;
        value = lead & 0x1fu;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        extra = 2;
        value = lead & 0x0fu;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        extra = 3;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return REPLACEMENT;
    }
    // The last byte needed is at i + extra. On this and every later failure length is still 1, so
    // the bytes after the lead are decoded on their own: E2 82 at the end of the text gives two
    // replacement characters.
    if (i + extra >= text.size()) {
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            return REPLACEMENT;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i + k) & 0x3fu);
    }
    // Refuses overlong forms, such as E0 80 80 (0, below 0x800), and values past the last code
    // point, such as F4 90 80 80 (0x110000).
    if (value < least || value > 0x10ffff) {
        return REPLACEMENT;
    }
    length = extra + 1;
    return value; // a surrogate too: one of a name's lone surrogates
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool is_high_surrogate(char32_t c) { return c >= 0xd800 && c <= 0xdbff; }
bool is_low_surrogate(char32_t c) { return c >= 0xdc00 && c <= 0xdfff; }

} // namespace

std::wstring utf16(std::string_view utf8) {
    std::wstring out;
    // Enough for any input: no sequence gives more units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = decode(utf8, i, length);
        i += length;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top ten bits give 0xD83D and low ten 0xDE00.
            out += static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string utf8(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[i]));
        // At the end of the text 0 stands in, which is no low surrogate, so a final high surrogate
        // is written alone.
        const char32_t next = i + 1 < utf16.size()
                                  ? static_cast<char32_t>(static_cast<std::uint16_t>(utf16[i + 1]))
                                  : 0;
        if (is_high_surrogate(unit) && is_low_surrogate(next)) {
            append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
            ++i;
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

bool needs_long_path_prefix(std::wstring_view name) {
    return name.size() >= MAX_PATH_UNITS && !name.starts_with(L"\\\\?\\") &&
           !name.starts_with(L"\\\\.\\");
}

std::wstring with_long_path_prefix(std::wstring_view full) {
    // Takes any leading double backslash for a share, so a name already under a prefix must not
    // come here.
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + std::wstring(full.substr(2)); // \\server\share\...
    }
    return L"\\\\?\\" + std::wstring(full);
}

} // namespace capture::windows_text

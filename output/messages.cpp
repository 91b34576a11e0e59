#include "output/messages.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "output/file_system.h"
#include "output/output_file.h"

namespace capture {

namespace {

bool progress_open = false;

// The length of the UTF-8 sequence starting text[i], or 0 when the bytes there
// are not one (a stray continuation byte, an overlong or cut-off sequence).
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned min_value = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        min_value = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        min_value = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        min_value = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    unsigned value = lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3fu);
    }
    const bool surrogate = value >= 0xd800 && value <= 0xdfff;
    // U+0080 to U+009F are the C1 controls: terminals act on them too.
    const bool c1_control = value <= 0x9f;
    if (value < min_value || value > 0x10ffff || surrogate || c1_control) {
        return 0;
    }
    return length;
}

void append_escape(std::string& out, unsigned char byte) {
    static const char hex[] = "0123456789abcdef";
    switch (byte) {
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\r':
        out += "\\r";
        break;
    default:
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xf];
        break;
    }
}

} // namespace

std::string shown(std::string_view text) {
    // Each piece is one character on the terminal line, or one escape.
    std::string escaped;
    std::vector<std::size_t> piece_ends;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            escaped += text[i];
            ++i;
        } else if (const std::size_t length = byte >= 0x80 ? utf8_length(text, i) : 0; length > 0) {
            escaped.append(text.substr(i, length));
            i += length;
        } else {
            append_escape(escaped, byte);
            ++i;
        }
        piece_ends.push_back(escaped.size());
    }
    // Width counts an escape as the characters it prints.
    std::vector<std::size_t> widths;
    std::size_t total = 0;
    for (std::size_t p = 0, start = 0; p < piece_ends.size(); start = piece_ends[p], ++p) {
        const std::size_t bytes = piece_ends[p] - start;
        const std::size_t width = escaped[start] == '\\' ? bytes : 1;
        widths.push_back(width);
        total += width;
    }
    if (total <= SHOWN_LENGTH) {
        return escaped;
    }
    const std::size_t head_width = (SHOWN_LENGTH - 1) / 2 + (SHOWN_LENGTH - 1) % 2;
    const std::size_t tail_width = SHOWN_LENGTH - 1 - head_width;
    std::size_t head = 0; // pieces kept at the start
    for (std::size_t w = 0; head < widths.size() && w + widths[head] <= head_width; ++head) {
        w += widths[head];
    }
    std::size_t tail = widths.size(); // first piece kept at the end
    for (std::size_t w = 0; tail > head && w + widths[tail - 1] <= tail_width; --tail) {
        w += widths[tail - 1];
    }
    const std::size_t head_end = head == 0 ? 0 : piece_ends[head - 1];
    const std::size_t tail_start = tail == 0 ? 0 : piece_ends[tail - 1];
    return escaped.substr(0, head_end) + "\u2026" + escaped.substr(tail_start);
}

std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out += shown(text);
    out += '\'';
    return out;
}

void set_progress_line_open(bool open) { progress_open = open; }

void say(const std::string& message) {
    if (progress_open) {
        std::fputc('\n', stderr);
        progress_open = false;
    }
    file_system::write_standard_error(std::string(PROGRAM.name) + ": " + message + "\n");
}

void out_of_memory() {
    // Once for the process: an encoder's threads may run out together, and
    // the first says so and ends the process while the others wait for it.
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (reported.test_and_set()) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    discard_outputs();
    // In one buffer on the stack, so that the line goes out in one write.
    static const char said[] = ": out of memory\n";
    char line[256];
    std::size_t length = 0;
    if (progress_open) {
        line[length++] = '\n'; // the progress line ends first
    }
    const std::size_t name_length =
        std::min(std::strlen(PROGRAM.name), sizeof line - sizeof said - 1);
    std::memcpy(line + length, PROGRAM.name, name_length);
    length += name_length;
    std::memcpy(line + length, said, sizeof said - 1);
    length += sizeof said - 1;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
    _exit(PROGRAM.out_of_memory_status);
}

} // namespace capture

// What tilewave-capture says when it stops early, and how it shows text from
// its command line in a message.
#pragma once

#include <string>
#include <string_view>

namespace capture {

// Exit statuses besides 0 (every frame written) and 128 + N (signal N).
inline constexpr int EXIT_BAD_INPUT = 2; // a bad command line, or an output it cannot write
inline constexpr int EXIT_OUT_OF_MEMORY = 3;

// The longest text shown from an argument, in characters; a longer one keeps
// its start and its end around "…".
inline constexpr std::size_t SHOWN_LENGTH = 60;

// `text` as it can be printed on one line: control bytes and bytes that are
// not UTF-8 escaped (\n, \t, \x1b …), cut to SHOWN_LENGTH characters.
std::string shown(std::string_view text);

// shown(text) in single quotes.
std::string quoted(std::string_view text);

// Prints "tilewave-capture: MESSAGE" as one line on standard error, after
// ending a progress line if one is open.
void say(const std::string& message);

// Whether a progress line is open on standard error (say ends it first).
void set_progress_line_open(bool open);

// Out of memory: removes this run's temporary files, says so in one line and
// exits with EXIT_OUT_OF_MEMORY. Allocates nothing.
[[noreturn]] void out_of_memory();

} // namespace capture

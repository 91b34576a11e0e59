// How a program that writes through the file output layer shows text from its
// command line in a message, and says in one line why it stops. The program
// names itself and its exit status for out of memory (PROGRAM).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace capture {

// The longest text shown from an argument, in characters; a longer one keeps
// its start and its end around "…".
inline constexpr std::size_t SHOWN_LENGTH = 60;

// `text` as it can be printed on one line: control bytes and bytes that are
// not UTF-8 escaped (\n, \t, \x1b …), cut to SHOWN_LENGTH characters.
std::string shown(std::string_view text);

// shown(text) in single quotes.
std::string quoted(std::string_view text);

// The program that speaks: each program that links the output layer defines
// PROGRAM, the name that starts its messages and the status out_of_memory
// exits with. A constant, so that it holds from the start of the process,
// before main, where memory can run out too.
struct Program {
    const char* name;
    int out_of_memory_status;
};
extern const Program PROGRAM;

// Prints "PROGRAM: MESSAGE" as one line on standard error, after ending a
// progress line if one is open.
void say(const std::string& message);

// Whether a progress line is open on standard error (say ends it first).
void set_progress_line_open(bool open);

// Out of memory: removes this run's temporary files, says so in one line and
// exits with the program's status for it. Allocates nothing.
[[noreturn]] void out_of_memory();

} // namespace capture

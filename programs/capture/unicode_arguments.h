// The command line as the user typed it, in UTF-8.
#pragma once

namespace capture {

#ifdef _WIN32
// Windows: the arguments of the wide command line, in UTF-8 (the narrow argv
// holds them in the ANSI code page, where 雪, ж or 😀 is '?'). They stay for
// the whole run. Where the wide command line cannot be had, argv stays.
void use_unicode_arguments(int& argc, char**& argv);
#else
inline void use_unicode_arguments(int&, char**&) {} // POSIX: the bytes as given
#endif

} // namespace capture

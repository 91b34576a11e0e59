// The fortified printf family for clang's C++ with glibc before 2.40, as gcc
// has it (scripts/build-deb includes this header in every file of the arm64
// cross build).
//
// glibc's <bits/stdio2.h> fortifies printf, fprintf, sprintf and snprintf
// with __va_arg_pack, which only gcc has; in C it falls back to macros, in
// C++ to nothing, so clang's C++ calls the unchecked functions. Here each
// one hands its arguments on as a va_list to the checking v...printf
// function, as glibc 2.40 does for clang. sprintf and snprintf take the
// destination's size from the caller (pass_object_size), so an overflow of
// a buffer of known size ends the program, as it does with gcc.
#ifndef TILEWAVE_CLANG_GLIBC_FORTIFY_H
#define TILEWAVE_CLANG_GLIBC_FORTIFY_H

#if defined __cplusplus && defined __clang__ && defined _FORTIFY_SOURCE && _FORTIFY_SOURCE > 0 &&  \
    defined __OPTIMIZE__
#include <stdio.h>

#if defined __USE_FORTIFY_LEVEL && __USE_FORTIFY_LEVEL > 0 && !__GLIBC_PREREQ(2, 40)
// The same functions as stdio.h's, defined for inlining only (gnu_inline):
// the library's own stay what the program links.
extern "C" {
__fortify_function int fprintf(FILE* __restrict stream, const char* __restrict format, ...) {
    __gnuc_va_list arguments;
    __builtin_va_start(arguments, format);
    int written = __vfprintf_chk(stream, __USE_FORTIFY_LEVEL - 1, format, arguments);
    __builtin_va_end(arguments);
    return written;
}

__fortify_function int printf(const char* __restrict format, ...) {
    __gnuc_va_list arguments;
    __builtin_va_start(arguments, format);
    int written = __vprintf_chk(__USE_FORTIFY_LEVEL - 1, format, arguments);
    __builtin_va_end(arguments);
    return written;
}
}

// Overloads that clang prefers to stdio.h's for the size they are passed
// (0 at level 1: the whole object, at 2 the enclosing member too).
#define TILEWAVE_DESTINATION_SIZE __attribute__((__pass_object_size__(__USE_FORTIFY_LEVEL > 1)))

inline __attribute__((__overloadable__)) int
sprintf(char* __restrict const destination TILEWAVE_DESTINATION_SIZE, const char* __restrict format,
        ...) __THROW {
    __gnuc_va_list arguments;
    __builtin_va_start(arguments, format);
    int written = __builtin___vsprintf_chk(destination, __USE_FORTIFY_LEVEL - 1,
                                           __glibc_objsize(destination), format, arguments);
    __builtin_va_end(arguments);
    return written;
}

inline __attribute__((__overloadable__)) int
snprintf(char* __restrict const destination TILEWAVE_DESTINATION_SIZE, size_t size,
         const char* __restrict format, ...) __THROW {
    __gnuc_va_list arguments;
    __builtin_va_start(arguments, format);
    int written = __builtin___vsnprintf_chk(destination, size, __USE_FORTIFY_LEVEL - 1,
                                            __glibc_objsize(destination), format, arguments);
    __builtin_va_end(arguments);
    return written;
}

#undef TILEWAVE_DESTINATION_SIZE
#endif
#endif
#endif

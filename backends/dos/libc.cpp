// The little of the C library the effect uses, on DOS: memory from DOS,
// block copies, printf and fputs for the messages (through DOS, so that
// redirection works), exit, and cos and sin as the x87's own fcos and fsin.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/dos/dos.h"

namespace {

constexpr int DOS = 0x21;
constexpr std::uint32_t ALLOCATE = 0x4800;
constexpr std::uint32_t RELEASE = 0x4900;
constexpr std::uint32_t WRITE = 0x4000;
constexpr std::uint32_t TERMINATE = 0x4C00;
constexpr std::uint32_t STANDARD_OUTPUT = 1;
constexpr std::uint32_t STANDARD_ERROR = 2;
constexpr std::uint32_t PARAGRAPH = 16;

int write_to(std::uint32_t handle, const char* text, std::size_t length) {
    dos::RealRegs regs = dos::registers();
    regs.eax = WRITE;
    regs.ebx = handle;
    regs.ecx = static_cast<std::uint32_t>(length);
    regs.edx = reinterpret_cast<std::uint32_t>(text); // an offset in our segment
    dos::interrupt(DOS, regs);
    return (regs.flags & dos::CARRY_FLAG) != 0 ? -1 : static_cast<int>(regs.eax & 0xFFFF);
}

// The two streams are told apart by address; their contents are unused.
FILE standard_streams[2];

} // namespace

extern "C" {

FILE* stdout = &standard_streams[0];
FILE* stderr = &standard_streams[1];

// Standard error is DOS handle 2, the console even when output is
// redirected.
int fputs(const char* text, FILE* stream) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return write_to(stream == stderr ? STANDARD_ERROR : STANDARD_OUTPUT, text, length);
}

// One DOS memory block an allocation.
void* malloc(std::size_t size) {
    const std::size_t paragraphs = (size + PARAGRAPH - 1) / PARAGRAPH;
    if (size == 0 || paragraphs > 0xFFFF) {
        return nullptr;
    }
    dos::RealRegs regs = dos::registers();
    regs.eax = ALLOCATE;
    regs.ebx = static_cast<std::uint32_t>(paragraphs);
    dos::interrupt(DOS, regs);
    if ((regs.flags & dos::CARRY_FLAG) != 0) {
        return nullptr;
    }
    return dos::linear((regs.eax & 0xFFFF) * PARAGRAPH);
}

void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) {
        return nullptr;
    }
    void* block = malloc(count * size);
    if (block != nullptr) {
        std::memset(block, 0, count * size);
    }
    return block;
}

void free(void* block) {
    if (block == nullptr) {
        return;
    }
    dos::RealRegs regs = dos::registers();
    regs.eax = RELEASE;
    regs.es = static_cast<std::uint16_t>(dos::linear_of(block) / PARAGRAPH);
    dos::interrupt(DOS, regs);
}

void* memcpy(void* dest, const void* src, std::size_t n) {
    void* d = dest;
    asm volatile("rep movsl\n\tmovl %4, %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(src), "=c"(n)
                 : "2"(n / 4), "r"(n % 4)
                 : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    if (d <= s || d >= s + n) {
        return memcpy(dest, src, n);
    }
    while (n-- > 0) {
        d[n] = s[n];
    }
    return dest;
}

void* memset(void* dest, int value, std::size_t n) {
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dest;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

// Enough of printf for the program's message: text and %d.
int printf(const char* format, ...) {
    char buffer[256];
    std::size_t length = 0;
    va_list arguments;
    va_start(arguments, format);
    for (const char* p = format; *p != '\0' && length < sizeof buffer - 12; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            ++p;
            const int value = va_arg(arguments, int);
            unsigned magnitude =
                value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
            char digits[12];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            if (value < 0) {
                buffer[length++] = '-';
            }
            while (count > 0) {
                buffer[length++] = digits[--count];
            }
        } else {
            buffer[length++] = *p;
        }
    }
    va_end(arguments);
    return write_to(STANDARD_OUTPUT, buffer, length);
}

int fflush(FILE*) { return 0; } // output is written unbuffered

void exit(int status) {
    dos::RealRegs regs = dos::registers();
    regs.eax = TERMINATE | (static_cast<std::uint32_t>(status) & 0xFF);
    dos::interrupt(DOS, regs);
    for (;;) {
    }
}

// 64-bit remainder, which the compiler calls for `long long % long long`
// on a 32-bit processor: shift and subtract.
long long __moddi3(long long a, long long b) {
    const bool negative = a < 0;
    unsigned long long remainder =
        negative ? 0ull - static_cast<unsigned long long>(a) : static_cast<unsigned long long>(a);
    const unsigned long long divisor =
        b < 0 ? 0ull - static_cast<unsigned long long>(b) : static_cast<unsigned long long>(b);
    if (divisor != 0 && remainder >= divisor) {
        unsigned long long shifted = divisor;
        while ((shifted >> 63) == 0 && (shifted << 1) <= remainder) {
            shifted <<= 1;
        }
        while (remainder >= divisor) {
            if (remainder >= shifted) {
                remainder -= shifted;
            }
            shifted >>= 1;
        }
    }
    return negative ? -static_cast<long long>(remainder) : static_cast<long long>(remainder);
}

double cos(double x) {
    double result;
    asm("fcos" : "=t"(result) : "0"(x));
    return result;
}

double sin(double x) {
    double result;
    asm("fsin" : "=t"(result) : "0"(x));
    return result;
}

} // extern "C"

// The DOS machine as the 32-bit code sees it: BIOS and DOS calls through a
// switch to real mode, the VGA's ports, and linear addresses.
#pragma once

#include <cstdint>

namespace dos {

// The registers of a real-mode interrupt call, in and out.
struct RealRegs {
    std::uint32_t eax, ebx, ecx, edx, esi, edi;
    std::uint16_t ds, es, flags;
};
inline constexpr std::uint16_t CARRY_FLAG = 1;

// Registers for a call, with DS and ES on the program's own segment.
RealRegs registers();

// INT `number` in real mode with `regs`; the results come back in `regs`.
void interrupt(int number, RealRegs& regs);

// A linear address (below 1 MB) as a pointer of the program, and back.
void* linear(std::uint32_t address);
std::uint32_t linear_of(const void* pointer);

inline void out_byte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t in_byte(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

} // namespace dos

/*
 * Ties the 32-bit code to real mode: both address conversions shift by the same linear base, so
 * each undoes the other modulo 4 GB, and interrupts pass to an external C routine.
 */
#include "backends/dos/dos.h"

extern "C" {
extern std::uint32_t program_linear_base;
extern std::uint16_t real_segment;
void real_mode_interrupt(int number, dos::RealRegs* regs);
}

namespace dos {

RealRegs registers() {
    RealRegs regs{};
    regs.ds = regs.es = real_segment;
    return regs;
}

void interrupt(int number, RealRegs& regs) { real_mode_interrupt(number, &regs); }

void* linear(std::uint32_t address) {
    return reinterpret_cast<void*>(address - program_linear_base); // wraps round 4 GB
}

std::uint32_t linear_of(const void* pointer) {
    return reinterpret_cast<std::uint32_t>(pointer) + program_linear_base;
}

} // namespace dos

// The DOS backend: the BIOS video service, the VGA's DAC and status ports
// and its memory at 0xA0000, and the DOS console keyboard, as they are.
#include "backends/dos/dos.h"
#include "machine/keyboard.h"
#include "machine/video.h"

namespace {

constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr std::uint16_t INPUT_STATUS = 0x3DA;
constexpr std::uint8_t VERTICAL_RETRACE = 0x08;
constexpr std::uint32_t VIDEO_MEMORY = 0xA0000;

constexpr int BIOS_VIDEO = 0x10;
constexpr int DOS = 0x21;
constexpr std::uint32_t CHECK_INPUT_STATUS = 0x0B00;
constexpr std::uint32_t READ_WITHOUT_ECHO = 0x0800;

} // namespace

namespace platform {

void set_video_mode(std::uint8_t mode) {
    dos::RealRegs regs = dos::registers();
    regs.eax = mode; // AH 00h: set video mode
    dos::interrupt(BIOS_VIDEO, regs);
}

void dac_write_index(std::uint8_t index) { dos::out_byte(DAC_WRITE_INDEX, index); }
void dac_write_data(std::uint8_t value) { dos::out_byte(DAC_DATA, value); }

void wait_refresh_start() {
    while ((dos::in_byte(INPUT_STATUS) & VERTICAL_RETRACE) != 0) {
    }
    while ((dos::in_byte(INPUT_STATUS) & VERTICAL_RETRACE) == 0) {
    }
}

std::uint8_t* video_memory() { return static_cast<std::uint8_t*>(dos::linear(VIDEO_MEMORY)); }

void video_memory_written() {} // the VGA scans its memory itself

bool key_waiting() {
    dos::RealRegs regs = dos::registers();
    regs.eax = CHECK_INPUT_STATUS;
    dos::interrupt(DOS, regs);
    return (regs.eax & 0xFF) == 0xFF;
}

int read_key() {
    dos::RealRegs regs = dos::registers();
    regs.eax = READ_WITHOUT_ECHO;
    dos::interrupt(DOS, regs);
    return static_cast<int>(regs.eax & 0xFF);
}

} // namespace platform

// What the display layer needs of the machine beneath it: the BIOS mode
// switch, the DAC ports, the start of a refresh and the video memory. Each
// backend (SDL window, headless memory, browser canvas, DOS) provides these.
#pragma once

#include <cstdint>

namespace platform {

// The mode 13h frame: SCREEN_HEIGHT rows of SCREEN_WIDTH palette indices,
// row-major with no gaps.
inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr int SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

// Video modes of the BIOS video service.
inline constexpr std::uint8_t MODE_GRAPHICS_320X200 = 0x13;
inline constexpr std::uint8_t MODE_TEXT_80X25 = 0x03;

// BIOS video service, set video mode. A backend that cannot open a screen
// says why on standard error and ends the process with a non-zero status.
void set_video_mode(std::uint8_t mode);

// DAC write-index port (0x3C8) and data port (0x3C9).
void dac_write_index(std::uint8_t index);
void dac_write_data(std::uint8_t value);

// Blocks until the next refresh of the display begins.
void wait_refresh_start();

// The 64000-byte mode 13h frame (0xA0000 on a VGA).
std::uint8_t* video_memory();

// Called after video memory has been written: a backend that does not scan
// video memory itself shows it now.
void video_memory_written();

} // namespace platform

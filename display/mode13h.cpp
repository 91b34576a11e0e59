#include "display/display.h"

#include <cstring>

#include "machine/video.h"

namespace display {

namespace {

// Grey ramp accumulator: steps of 63 from 0 until it reaches 63 * 256, so
// accumulator / 255 runs through floor(63 * n / 255) for n = 0 to 255.
constexpr int RAMP_STEP = DAC_LEVEL_MAX;
constexpr int RAMP_END = DAC_LEVEL_MAX * PALETTE_ENTRIES;
constexpr int RAMP_DIVISOR = 255;

} // namespace

void enter_graphics_mode() {
    platform::set_video_mode(MODE_GRAPHICS_320X200);
    platform::dac_write_index(0);
    for (int accumulator = 0; accumulator != RAMP_END; accumulator += RAMP_STEP) {
        const auto level = static_cast<std::uint8_t>(accumulator / RAMP_DIVISOR);
        platform::dac_write_data(level); // red
        platform::dac_write_data(level); // green
        platform::dac_write_data(level); // blue
    }
}

void leave_graphics_mode() { platform::set_video_mode(MODE_TEXT_80X25); }

void wait_vertical_retrace() { platform::wait_refresh_start(); }

void present_frame(const std::uint8_t* image, int size) {
    if (size < 0) {
        size = 0;
    }
    if (size > SCREEN_BYTES) {
        size = SCREEN_BYTES;
    }
    std::uint8_t* video = platform::video_memory();
    // 32-bit words first, then the remainder byte by byte, ascending.
    const int word_bytes = size / 4 * 4;
    std::memcpy(video, image, static_cast<unsigned>(word_bytes));
    for (int i = word_bytes; i < size; ++i) {
        video[i] = image[i];
    }
    platform::video_memory_written();
}

} // namespace display

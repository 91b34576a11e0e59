#include "backends/libretro/libretro_machine.h"

#include <cstring>

#include "backends/libretro/driver_stack.h"
#include "machine/key_queue.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "picture/dac.h"
#include "picture/palette_lookup.h"

namespace {

// libretro's XRGB8888: 0x00RRGGBB, the top byte unused.
constexpr platform::picture::PixelLayout XRGB8888{16, 8, 0, 0, 0, 0, 0};

std::uint8_t video[platform::SCREEN_BYTES];
std::uint8_t mode = platform::MODE_TEXT_80X25;
platform::KeyQueue<64> keys;
std::int64_t frames_presented = 0;
platform::picture::PaletteCache palette;
std::uint32_t pixels[platform::SCREEN_BYTES];

} // namespace

namespace libretro_machine {

void reset() {
    std::memset(video, 0, sizeof video);
    mode = platform::MODE_TEXT_80X25;
    platform::dac::reset();
    keys.clear();
    frames_presented = 0;
    palette.invalidate();
}

bool start_driver(int (*driver)()) {
    driver_stack::start(driver);
    if (!driver_stack::running()) {
        driver_stack::release();
        return false;
    }
    return true;
}

bool driver_running() { return driver_stack::running(); }

void run_refresh() {
    if (!driver_stack::running()) {
        return;
    }
    driver_stack::resume();
    if (!driver_stack::running()) {
        driver_stack::release();
    }
}

void stop_driver() {
    if (!driver_stack::running()) {
        return;
    }
    // The key ends the loop at its next check, right after the frame it
    // holds is presented; the driver then restores text mode and frees its
    // image. Resumed until it returns, whatever it waits for on the way.
    keys.clear();
    keys.push(0);
    while (driver_stack::running()) {
        driver_stack::resume();
    }
    driver_stack::release();
}

void push_key(int character) { keys.push(character); }

std::uint8_t video_mode() { return mode; }
std::int64_t presented_frames() { return frames_presented; }

const std::uint32_t* displayed_pixels() {
    if (mode != platform::MODE_GRAPHICS_320X200) {
        std::memset(pixels, 0, sizeof pixels);
        return pixels;
    }
    platform::picture::convert_image(video, palette.table(XRGB8888), pixels, FRAME_PITCH);
    return pixels;
}

} // namespace libretro_machine

namespace platform {

void set_video_mode(std::uint8_t new_mode) {
    mode = new_mode;
    // Entering graphics mode clears the screen.
    if (new_mode == MODE_GRAPHICS_320X200) {
        std::memset(video, 0, sizeof video);
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

// The refresh begins when the frontend runs its next frame.
void wait_refresh_start() { libretro_machine::driver_stack::yield(); }

std::uint8_t* video_memory() { return video; }

void video_memory_written() { ++frames_presented; }

bool key_waiting() { return !keys.empty(); }

int read_key() {
    if (keys.empty()) {
        return 0;
    }
    return keys.pop();
}

} // namespace platform

// The headless backend: video memory, palette and keyboard in memory, and a
// refresh wait that returns at once. Used by the tests and the capture tool.
#pragma once

#include <cstdint>

#include "platform/dac.h"

namespace headless {

// Back to the state at process start: text mode, black palette, no keys,
// counters at zero.
void reset();

std::uint8_t video_mode();
// The last picture presented (kept after the switch back to text mode).
const std::uint8_t* screen();

// The displayed colour of pixel (x, y): its index through the palette, as
// 8-bit red, green, blue.
platform::dac::Color displayed_pixel(int x, int y);

// Keystrokes queued for the keyboard, oldest first.
void push_key(int character);
int keys_waiting();

// Queues `character` as soon as `frames` frames have been presented in all.
void press_key_after_frames(std::int64_t frames, int character);

std::int64_t presented_frames();
std::int64_t refresh_waits();
int mode_switches();

} // namespace headless

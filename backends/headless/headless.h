// The headless backend: video memory, palette and keyboard in memory, and a
// refresh wait that returns at once. Used by the tests and the capture tool.
#pragma once

#include <cstdint>
#include <cstdio>

#include "picture/dac.h"

namespace headless {

// Back to the state at process start: text mode, black palette, no keys,
// counters at zero, no mode switches recorded or logged.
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

// The modes set since reset(), oldest first: the first
// min(mode_switches(), MODE_HISTORY) entries.
inline constexpr int MODE_HISTORY = 16;
const std::uint8_t* mode_history();

// From now on each mode switch also writes "video mode NN\n" (NN in hex) to
// `stream`; nullptr stops it. Written through the same stream as a
// program's output, the log shows in which order the two happened.
void log_mode_switches(std::FILE* stream);

} // namespace headless

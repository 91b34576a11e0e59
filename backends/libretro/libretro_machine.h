// The machine inside a libretro core: video memory, the DAC model and a key
// queue in memory, and the effect's driver on a stack of its own that hands
// control back to the frontend at each retrace wait, so that one frame of
// the frontend is one refresh.
#pragma once

#include <cstdint>

namespace libretro_machine {

inline constexpr int FRAME_PITCH = 320 * 4;

// The state of a freshly loaded core: text mode, black palette, no keys,
// nothing presented.
void reset();

// Starts `driver` on its own stack and runs it to its first retrace wait.
// False when it ended before reaching one.
bool start_driver(int (*driver)());

// True while the driver waits at a retrace.
bool driver_running();

// One refresh: the driver goes on from its retrace wait (presenting the
// frame it composed) to the next wait, or to its end.
void run_refresh();

// Ends a running driver as a key ends it, through its own shutdown, and
// releases its stack. Does nothing when no driver runs.
void stop_driver();

// A keystroke for the driver's keyboard.
void push_key(int character);

std::uint8_t video_mode();
std::int64_t presented_frames();

// The displayed picture, 320 x 200 XRGB8888 pixels in rows of FRAME_PITCH
// bytes: video memory through the palette in graphics mode, black in text
// mode.
const std::uint32_t* displayed_pixels();

} // namespace libretro_machine

// The tile effect: a 4 x 4 grid of framed tiles with an animated interference
// pattern, drifting through the screen with wrap-around.
#pragma once

#include <cstdint>

#include "display/display.h"

namespace effect {

using display::SCREEN_BYTES;
using display::SCREEN_HEIGHT;
using display::SCREEN_WIDTH;

inline constexpr int TILE_WIDTH = 80;
inline constexpr int TILE_HEIGHT = 50;
inline constexpr int TILE_BORDER = 2;
inline constexpr std::uint8_t FRAME_COLOR = 255;

// Pattern phases: trunc(effect_time) mod PHASE_PERIOD up to PHASE_SPLIT is the
// quotient phase, above it the product phase.
inline constexpr int PHASE_PERIOD = 1400;
inline constexpr int PHASE_SPLIT = 700;
inline constexpr float QUOTIENT_SCALE = 0.05f;
inline constexpr double PRODUCT_SCALE = 0.05;
inline constexpr double COLOR_SCALE = 255.0;

// Scroll offset in bytes per unit of effect_time.
inline constexpr float SCROLL_RATE = 300.0f;

// Added to effect_time once per presented frame: just under 1/70, so at the
// 70 Hz refresh of mode 13h time runs at about one unit a second.
inline constexpr double TIME_STEP = 0.01428571428571428;

// The second screen image, allocated once by allocate_work_buffer and drawn
// by render_tiles.
extern std::uint8_t* work_buffer;

// Draws the whole grid for `effect_time` (>= 0) into work_buffer.
void render_tiles(float effect_time);

// render_tiles, then frame[j] = work_buffer[(j + pos) mod SCREEN_BYTES] with
// pos = trunc(effect_time * SCROLL_RATE) mod SCREEN_BYTES.
void compose_frame(std::uint8_t* frame, float effect_time);

// The scroll offset compose_frame uses.
int scroll_offset(float effect_time);

// One frame's step of the time base: the sum formed in double, stored as float.
float advance_time(float effect_time);

// effect_time after `frames` steps from 0. Time stops at 262144, where a step
// rounds back to the same value, so this ends at once for any count.
float time_after_frames(std::uint64_t frames);

// Allocates and clears work_buffer and returns 1. When there is no memory it
// restores the text display, prints the out-of-memory message and ends the
// process with a non-zero status.
int allocate_work_buffer();

// The frame loop's state while run_effect runs: frame_buffer, the screen
// image it composes before each retrace wait and presents after it, and
// effect_time, that image's time. At namespace scope, as work_buffer is, so
// that a backend that saves and restores the running effect can read and
// set them while the loop waits for the retrace; frame_buffer is nullptr
// outside the loop.
extern std::uint8_t* frame_buffer;
extern float effect_time;

// The program: start-up, the frame loop until a key is pressed, shutdown.
// Returns the exit status.
int run_effect();

} // namespace effect

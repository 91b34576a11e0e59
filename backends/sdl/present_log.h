// Presentation times, for measuring the frame pacing. Built in only with the
// CMake option TILEWAVE_RECORD_PRESENTS; otherwise these do nothing and the
// program prints nothing.
#pragma once

namespace sdl_backend {

// Notes the time a frame was presented.
void log_present();

// Writes the count and the mean and worst interval to standard error.
void report_presents();

} // namespace sdl_backend

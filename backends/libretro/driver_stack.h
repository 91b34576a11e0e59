// The effect's driver on a stack of its own: the frontend resumes it for
// one refresh and the driver hands control back at its retrace wait
// (ucontext on POSIX, a fiber on Windows). One driver at a time.
#pragma once

namespace libretro_machine::driver_stack {

// Starts `driver` on the driver stack and runs it until it yields or ends.
void start(int (*driver)());

// True from start until the driver function has returned.
bool running();

// Back to the frontend; only on the driver stack.
void yield();

// Runs the driver from where it yielded until it yields again or ends.
void resume();

// Releases what a driver that has ended leaves behind (its fiber).
void release();

} // namespace libretro_machine::driver_stack

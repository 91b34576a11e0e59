#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effect/effect.h"
#include "machine/keyboard.h"

namespace effect {

namespace {

// The line number the out-of-memory message reports.
constexpr int OUT_OF_MEMORY_LINE = 15;

} // namespace

std::uint8_t* frame_buffer = nullptr;
float effect_time = 0.0f;

int allocate_work_buffer() {
    work_buffer = static_cast<std::uint8_t*>(std::malloc(SCREEN_BYTES));
    if (work_buffer == nullptr) {
        // Text mode first, so the message can be read.
        display::leave_graphics_mode();
        std::printf("Error no haq y memoria suficiente en linea %d", OUT_OF_MEMORY_LINE);
        std::fflush(stdout);
        std::exit(EXIT_FAILURE);
    }
    std::memset(work_buffer, 0, SCREEN_BYTES);
    return 1;
}

int run_effect() {
    frame_buffer = static_cast<std::uint8_t*>(std::malloc(SCREEN_BYTES));
    if (frame_buffer == nullptr) {
        // The display has not been touched yet: the screen stays as it is,
        // and the reason goes to standard error, standard output stays empty.
        std::fputs("tilewave: out of memory for the screen image\n", stderr);
        return EXIT_FAILURE;
    }
    std::memset(frame_buffer, 0, SCREEN_BYTES);
    display::enter_graphics_mode();
    allocate_work_buffer();

    effect_time = 0.0f;
    while (!platform::key_waiting()) {
        compose_frame(frame_buffer, effect_time);
        display::wait_vertical_retrace();
        display::present_frame(frame_buffer, SCREEN_BYTES);
        effect_time = advance_time(effect_time);
    }

    platform::read_key(); // consumes the key that ended the loop
    display::leave_graphics_mode();
    std::free(frame_buffer);
    frame_buffer = nullptr;
    return EXIT_SUCCESS;
}

} // namespace effect

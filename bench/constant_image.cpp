// tilewave showing a constant image: tilewave's own SDL backend (its
// window, its presentation, its refresh wait) presenting one unchanging
// frame at the same virtual refresh, with no effect drawn. What the running
// effect costs beyond this is the effect's own work; what presenting costs
// at all is measured against plain-sdl-texture.
#include <cstring>

#include "display/display.h"
#include "machine/keyboard.h"

int main(int, char**) {
    static std::uint8_t image[display::SCREEN_BYTES];
    for (int i = 0; i < display::SCREEN_BYTES; ++i) {
        image[i] = static_cast<std::uint8_t>(i % display::SCREEN_WIDTH);
    }
    display::enter_graphics_mode();
    while (!platform::key_waiting()) {
        display::wait_vertical_retrace();
        display::present_frame(image, display::SCREEN_BYTES);
    }
    platform::read_key();
    display::leave_graphics_mode();
    return 0;
}

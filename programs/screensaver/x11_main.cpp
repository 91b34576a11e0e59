// tilewave-screensaver: the effect as a hack of xscreensaver. It draws into
// the window xscreensaver names in XSCREENSAVER_WINDOW, a window given with
// --window-id, the root window, or a window of its own; it reads no keys,
// and ends on SIGTERM, SIGINT or SIGHUP with status 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/sdl/screen.h"
#include "backends/x11/given_window.h"
#include "effect/effect.h"
#include "programs/screensaver/options/options.h"

int main(int argc, char** argv) {
    const screensaver::ParsedHackOptions parsed =
        screensaver::parse_hack_options(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tilewave-screensaver: %s\n", parsed.error.c_str());
        return EXIT_FAILURE;
    }
    if (parsed.options.help) {
        std::fputs(screensaver::hack_usage(), stdout);
        return EXIT_SUCCESS;
    }
    if (parsed.options.version) {
        std::printf("tilewave-screensaver %s\n", TILEWAVE_VERSION);
        return EXIT_SUCCESS;
    }
    sdl_backend::ScreenSetup setup;
    setup.program_name = "tilewave-screensaver";
    setup.input = sdl_backend::Input::ignored;
    setup.place = sdl_backend::Place::trial_window;
    sdl_backend::set_up_screen(setup);
    // A hack has no other way to be ended than its signals.
    sdl_backend::catch_stop_signals(true);
    if (parsed.options.place != screensaver::Place::own_window) {
        std::string error;
        const bool given = parsed.options.place == screensaver::Place::given_window;
        const std::uint32_t window = x11::checked_given_window(
            given ? parsed.options.window : 0,
            parsed.options.window_from_environment ? "XSCREENSAVER_WINDOW=" : "", error);
        if (window == 0) {
            std::fprintf(stderr, "tilewave-screensaver: %s\n", error.c_str());
            return EXIT_FAILURE;
        }
        setup.place = sdl_backend::Place::given_window;
        setup.given_window = window;
    }
    sdl_backend::set_up_screen(setup);
    return effect::run_effect();
}

// tilewave-screensaver: the effect as a hack of xscreensaver. It draws into
// the window xscreensaver names in XSCREENSAVER_WINDOW, a window given with
// --window-id, the root window, or a window of its own; it reads no keys,
// and ends on SIGTERM, SIGINT or SIGHUP with status 0.
#include <cstdio>
#include <cstdlib>

#include "effect/effect.h"
#include "programs/screensaver/options/screensaver_options.h"
#include "programs/screensaver/screensaver.h"

int main(int argc, char** argv) {
    namespace options = platform::screensaver;
    const options::ParsedHackOptions parsed =
        options::parse_hack_options(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tilewave-screensaver: %s\n", parsed.error.c_str());
        return EXIT_FAILURE;
    }
    if (parsed.options.help) {
        std::fputs(options::hack_usage(), stdout);
        return EXIT_SUCCESS;
    }
    if (parsed.options.version) {
        std::printf("tilewave-screensaver %s\n", TILEWAVE_VERSION);
        return EXIT_SUCCESS;
    }
    saver::catch_stop_signals();
    saver::set_input(saver::Input::ignored);
    if (parsed.options.place != options::Place::own_window) {
        std::string error;
        const std::uint32_t window = saver::checked_x_window(
            parsed.options.place == options::Place::given_window ? parsed.options.window : 0, error);
        if (window == 0) {
            std::fprintf(stderr, "tilewave-screensaver: %s\n", error.c_str());
            return EXIT_FAILURE;
        }
        saver::draw_into(window);
    }
    return effect::run_effect();
}

// The console keyboard of the screensaver programs, in place of the one of
// tilewave: keys end the effect only where input ends it (tilewave.scr
// fullscreen), and so do a click and a move of the pointer; everywhere the
// effect ends when its window is closed or lost, on a stop signal, and when
// the window holding a preview goes away.
#include <SDL.h>

#include <cstdlib>

#include "machine/keyboard.h"
#include "programs/screensaver/screensaver.h"
#include "backends/sdl/sdl_backend.h"

namespace {

saver::Input input = saver::Input::ignored;
bool quit_requested; // window closed or lost, or input that ends it
bool origin_known;   // where the pointer was when the effect started
int origin_x;
int origin_y;

// Whether the pointer is now further than MOVE_PIXELS from where it was
// when the effect started (the first call notes that place).
bool moved_far() {
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y); // on the desktop, as the system last told it
    if (!origin_known) {
        origin_known = true;
        origin_x = x;
        origin_y = y;
        return false;
    }
    return std::abs(x - origin_x) > saver::MOVE_PIXELS || std::abs(y - origin_y) > saver::MOVE_PIXELS;
}

void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_requested = true;
        break;
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
        quit_requested = quit_requested || input == saver::Input::ends;
        break;
    case SDL_MOUSEMOTION:
        quit_requested = quit_requested || (input == saver::Input::ends && moved_far());
        break;
    default:
        break;
    }
}

bool ended() { return quit_requested || saver::stop_requested() || saver::host_gone(); }

} // namespace

namespace saver {

void set_input(Input how) { input = how; }

} // namespace saver

namespace sdl_backend {

void request_quit() { quit_requested = true; }

} // namespace sdl_backend

namespace platform {

bool key_waiting() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (input == saver::Input::ends && !origin_known) {
            moved_far(); // the pointer's place when the effect starts
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
    }
    return ended();
}

// The key that ended the loop: there is none to give.
int read_key() { return 0; }

} // namespace platform

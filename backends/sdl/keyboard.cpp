// The console keyboard on SDL's event loop, for both programs. With input
// as keys (tilewave) each key but a modifier alone is a keystroke for the
// effect, and Alt+Enter switches between fullscreen and a window; where input
// ends the effect (tilewave.scr fullscreen) a key, a click or a move of the
// pointer ends it; where input is ignored, nothing does. Everywhere the
// effect ends when its window is closed or lost, on a stop signal, and when
// the window holding a preview goes away.
#include <SDL.h>

#include <cstdlib>

#include "backends/sdl/screen_control.h"
#include "machine/key_queue.h"
#include "machine/keyboard.h"

namespace {

platform::KeyQueue<32> keys;
bool quit_requested; // window closed, or input that ends it
bool origin_known;   // where the pointer was when the effect started
int origin_x;
int origin_y;

sdl_backend::Input input() { return sdl_backend::screen_setup().input; }

// Modifier and lock keys alone give the console nothing to read.
bool is_modifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

bool is_alt_enter(const SDL_KeyboardEvent& key) {
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
           (key.keysym.mod & KMOD_ALT) != 0;
}

int character_of(SDL_Keycode key) { return key >= 0 && key < 128 ? key : 0; }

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
    return std::abs(x - origin_x) > sdl_backend::MOVE_PIXELS ||
           std::abs(y - origin_y) > sdl_backend::MOVE_PIXELS;
}

void handle_key(const SDL_KeyboardEvent& key) {
    if (input() == sdl_backend::Input::ends) {
        quit_requested = true;
    } else if (input() != sdl_backend::Input::keys) {
        return;
    } else if (is_alt_enter(key)) {
        if (key.repeat == 0) {
            sdl_backend::toggle_fullscreen();
        }
    } else if (!is_modifier(key.keysym.sym)) {
        keys.push(character_of(key.keysym.sym));
    }
}

void handle(const SDL_Event& event) {
    const bool input_ends = input() == sdl_backend::Input::ends;
    switch (event.type) {
    case SDL_QUIT:
        quit_requested = true;
        break;
    case SDL_KEYDOWN:
        handle_key(event.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
        quit_requested = quit_requested || input_ends;
        break;
    case SDL_MOUSEMOTION:
        quit_requested = quit_requested || (input_ends && moved_far());
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
            sdl_backend::window_resized(event.window.data1, event.window.data2);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            sdl_backend::window_exposed();
        }
        break;
    default:
        break;
    }
}

bool ended() {
    return quit_requested || sdl_backend::stop_requested() || sdl_backend::window_lost();
}

} // namespace

namespace platform {

bool key_waiting() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (input() == sdl_backend::Input::ends && !origin_known) {
            moved_far(); // the pointer's place when the effect starts
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
    }
    return !keys.empty() || ended();
}

// A keystroke, or 0 once the effect is ended some other way.
int read_key() {
    while (keys.empty() && !ended()) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            return 0;
        }
        handle(event);
    }
    if (keys.empty()) {
        quit_requested = false;
        return 0;
    }
    return keys.pop();
}

} // namespace platform

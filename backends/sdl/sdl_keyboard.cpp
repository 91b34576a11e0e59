/*
 * Feeds SDL's events into a key queue and a quit flag, which key_waiting() polls and read_key()
 * blocks on. Alt+Enter and resizes are passed to the screen from the same handler. A quit counts
 * as a waiting key, so a caller that waits only for keys also wakes when the window closes.
 */
#include <SDL.h>

#include "machine/key_queue.h"
#include "machine/keyboard.h"
#include "backends/sdl/sdl_backend.h"

namespace {

platform::KeyQueue<32> keys;
bool quit_requested; // window closed, SIGINT or SIGTERM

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

// SDLK_a stays 97; SDLK_F1 lies far above 127 and becomes 0, which is still queued and so still
// counts as a keypress.
int character_of(SDL_Keycode key) { return key >= 0 && key < 128 ? key : 0; }

void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_requested = true;
        break;
    case SDL_KEYDOWN:
        if (is_alt_enter(event.key)) {
            // Auto-repeat is swallowed, or holding the keys would keep switching modes.
            if (event.key.repeat == 0) {
                sdl_backend::toggle_fullscreen();
            }
        } else if (!is_modifier(event.key.keysym.sym)) {
            keys.push(character_of(event.key.keysym.sym));
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
            sdl_backend::window_resized(event.window.data1, event.window.data2);
        }
        break;
    default:
        break;
    }
}

void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle(event);
    }
}

} // namespace

namespace sdl_backend {

void request_quit() { quit_requested = true; }

} // namespace sdl_backend

namespace platform {

bool key_waiting() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        drain_events();
    }
    return !keys.empty() || quit_requested;
}

int read_key() {
    while (keys.empty() && !quit_requested) {
        SDL_Event event;
        // Zero means SDL failed to wait; returning avoids looping on the error.
        if (SDL_WaitEvent(&event) == 0) {
            return 0;
        }
        handle(event);
    }
    // Queued keys are delivered before the quit, which is reported once as 0 and then cleared.
    if (keys.empty()) {
        quit_requested = false;
        return 0;
    }
    return keys.pop();
}

} // namespace platform

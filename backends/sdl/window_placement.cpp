#include "backends/sdl/window_placement.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sdl_backend {

using platform::picture::Rect;

void WindowPlacement::note_frame(SDL_Window* window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        top + left + bottom + right > 0) {
        frame_ = Rect{left, top, right, bottom};
    }
}

// Where a plain window goes on a display: the usable area (the desktop less
// panels and docks) less the window manager's frame, so that the whole
// window, frame included, is on the screen.
Rect WindowPlacement::window_area(int display) const {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 &&
        SDL_GetDisplayBounds(display, &usable) != 0) {
        return {0, 0, window_w_, window_h_}; // nothing known: the size stays
    }
    return {usable.x + frame_.x, usable.y + frame_.y, usable.w - frame_.x - frame_.w,
            usable.h - frame_.y - frame_.h};
}

// The windowed size, made smaller in proportion where it does not fit.
Rect WindowPlacement::windowed_size(const Rect& area) const {
    const Rect fitted =
        platform::picture::window_fitted_to_area(window_w_, window_h_, area.w, area.h);
    return {0, 0, std::max(fitted.w, MIN_WINDOW_W), std::max(fitted.h, MIN_WINDOW_H)};
}

Rect WindowPlacement::first_size() const { return windowed_size(window_area(0)); }

// The last windowed size again, unless it no longer fits the display the
// window is on: then smaller, and centred in the usable area.
void WindowPlacement::place(SDL_Window* window) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    const Rect area = window_area(display);
    const Rect size = windowed_size(area);
    SDL_SetWindowSize(window, size.w, size.h);
    if (size.w != window_w_ || size.h != window_h_) {
        SDL_SetWindowPosition(window, area.x + (area.w - size.w) / 2,
                              area.y + (area.h - size.h) / 2);
    }
}

// The window manager frames a window only once it is a plain window: when
// the frame was not known at Alt+Enter, the window is placed again as soon
// as it is, which takes a few frames, or never where there is no frame.
void WindowPlacement::place_when_framed(SDL_Window* window) {
    if (refit_frames_left_ == 0) {
        return;
    }
    --refit_frames_left_;
    note_frame(window);
    if (fullscreen_) {
        refit_frames_left_ = 0;
    } else if (frame_known()) {
        refit_frames_left_ = 0;
        place(window);
    }
}

// A fullscreen request can be lost on the way: under Wine, the window takes
// the display's size at once, and the window manager's answers, handled
// with the next events, can give it back its windowed size while SDL still
// counts it fullscreen; nothing follows, and a request made straight away
// is lost the same way. So a second after the request the window is
// checked for the display's size; where it has another, the window leaves
// fullscreen (SDL does nothing for a window it counts fullscreen already)
// and, once it has been a plain window for a second, the request is made
// again. A size the window manager or the user gives after that is theirs.
void WindowPlacement::keep_fullscreen(SDL_Window* window) {
    if (retry_ == Retry::none) {
        return;
    }
    if (!fullscreen_) {
        retry_ = Retry::none;
        return;
    }
    if (--retry_frames_left_ > 0) {
        return;
    }
    retry_frames_left_ = FULLSCREEN_FRAMES;
    if (retry_ == Retry::out) {
        retry_ = Retry::checking;
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display{};
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (fullscreen_retries_left_ == 0 ||
        SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0 ||
        (width == display.w && height == display.h)) {
        retry_ = Retry::none;
        return;
    }
    --fullscreen_retries_left_;
    if (std::getenv("TILEWAVE_DEBUG_PRESENTATION") != nullptr) {
        std::fprintf(stderr,
                     "tilewave: fullscreen asked for again: the window is %dx%d, the display "
                     "%dx%d\n",
                     width, height, display.w, display.h);
    }
    retry_ = Retry::out;
    SDL_SetWindowFullscreen(window, 0);
}

void WindowPlacement::follow_up(SDL_Window* window) {
    place_when_framed(window);
    keep_fullscreen(window);
}

void WindowPlacement::toggle_fullscreen(SDL_Window* window) {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
        note_frame(window);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        retry_ = Retry::checking;
        retry_frames_left_ = FULLSCREEN_FRAMES;
        fullscreen_retries_left_ = FULLSCREEN_RETRIES;
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    // SDL drops a minimum size asked for while the window is fullscreen, as
    // it is when it opens.
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_W, MIN_WINDOW_H);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0) {
        return; // the window manager gives a maximised window its size
    }
    place(window);
    if (!frame_known()) {
        refit_frames_left_ = REFIT_FRAMES;
    }
}

// The window manager and the user decide a plain window's size; the picture
// is fitted into whatever it is. A maximised or fullscreen size is not one
// to come back to.
void WindowPlacement::resized(SDL_Window* window, int width, int height) {
    if (fullscreen_ || (SDL_GetWindowFlags(window) &
                        (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) != 0) {
        return;
    }
    window_w_ = width;
    window_h_ = height;
    note_frame(window);
}

} // namespace sdl_backend

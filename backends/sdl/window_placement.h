// Where the program's own window goes and what size it has: fullscreen on
// the desktop, or a plain window of the size it last had (960 x 720 at
// first), made smaller and centred where that does not fit the usable area
// of the display, frame included.
#pragma once

#include "picture/picture_geometry.h"

struct SDL_Window;

namespace sdl_backend {

class WindowPlacement {
  public:
    // Below 320 x 240 the picture would leave out pixels of the image.
    static constexpr int MIN_WINDOW_W = 320;
    static constexpr int MIN_WINDOW_H = 240;

    bool fullscreen() const { return fullscreen_; }

    // The size a new window is made with, on the first display.
    platform::picture::Rect first_size() const;

    // Between fullscreen and a plain window (Alt+Enter).
    void toggle_fullscreen(SDL_Window* window);

    // The user or the window manager gave the window this size.
    void resized(SDL_Window* window, int width, int height);

    // Once a frame: what an Alt+Enter leaves for the frames after it. The
    // window is placed again once the window manager's frame is known, when
    // it was not at Alt+Enter; a fullscreen request that has not left the
    // window with the display's size a second later is made again.
    void follow_up(SDL_Window* window);

  private:
    // Frames to wait for the frame after Alt+Enter, from a fullscreen
    // request to the check of the window's size, and out of fullscreen
    // before a request made again: a second at 70 frames a second, longer
    // on a machine too busy for every frame.
    static constexpr int REFIT_FRAMES = 70;
    static constexpr int FULLSCREEN_FRAMES = 70;
    // Requests made again at most, for a window manager that refuses
    // fullscreen: each one takes the window out for a second.
    static constexpr int FULLSCREEN_RETRIES = 2;
    // Where a fullscreen request stands: checked a second after it is
    // made, or out of fullscreen until it is made again.
    enum class Retry { none, checking, out };

    bool frame_known() const { return frame_.x + frame_.y + frame_.w + frame_.h > 0; }
    void note_frame(SDL_Window* window);
    platform::picture::Rect window_area(int display) const;
    platform::picture::Rect windowed_size(const platform::picture::Rect& area) const;
    void place(SDL_Window* window);
    void place_when_framed(SDL_Window* window);
    void keep_fullscreen(SDL_Window* window);

    bool fullscreen_ = true;
    // The size a plain window last had, the one Alt+Enter comes back to:
    // the first windowed size, 4:3, the 320 x 240 picture three times over.
    int window_w_ = 960;
    int window_h_ = 720;
    // The window manager's frame around a plain window, as last seen (a
    // fullscreen window has none): left, top, right and bottom widths.
    platform::picture::Rect frame_{0, 0, 0, 0};
    int refit_frames_left_ = 0;
    // The fullscreen request's stage, the frames left in it, and the
    // requests that may still be made again.
    Retry retry_ = Retry::none;
    int retry_frames_left_ = 0;
    int fullscreen_retries_left_ = 0;
};

} // namespace sdl_backend

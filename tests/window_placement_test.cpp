// The program's own window across Alt+Enter, against a model of a window
// manager: this executable defines the SDL window calls that the placement
// makes, so they reach the model and not SDL. A fullscreen request gives
// the window the display's size at once, as under Wine; the model can then
// lose it as Wine can, its answer after the next frame giving the window
// back its windowed size while SDL still counts it fullscreen. As SDL does, it does nothing
// for a request of the state the window is counted in already.
#include <gtest/gtest.h>

#include <SDL.h>

#include "backends/sdl/window_placement.h"

namespace {

struct ModelWindowManager {
    SDL_Rect display{0, 0, 1440, 900};
    SDL_Rect window{0, 0, 1440, 900};
    SDL_Rect windowed{240, 90, 960, 720};
    bool fullscreen = true;
    int requests_to_lose = 0;
    bool losing = false; // the windowed size comes back after the next frame
    int fullscreen_requests = 0;
    int windowed_requests = 0;
};

ModelWindowManager wm;

// Any pointer will do: the model has one window.
SDL_Window* const window = reinterpret_cast<SDL_Window*>(&wm);

} // namespace

extern "C" {

int SDL_SetWindowFullscreen(SDL_Window*, Uint32 flags) {
    const bool wanted = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (wanted == wm.fullscreen) {
        return 0;
    }
    wm.fullscreen = wanted;
    if (!wanted) {
        ++wm.windowed_requests;
        wm.window = wm.windowed;
    } else {
        ++wm.fullscreen_requests;
        wm.windowed = wm.window;
        wm.window = wm.display;
        wm.losing = wm.requests_to_lose > 0;
        wm.requests_to_lose -= wm.losing ? 1 : 0;
    }
    return 0;
}

Uint32 SDL_GetWindowFlags(SDL_Window*) {
    return SDL_WINDOW_RESIZABLE | (wm.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SDL_GetWindowSize(SDL_Window*, int* w, int* h) {
    *w = wm.window.w;
    *h = wm.window.h;
}

void SDL_SetWindowSize(SDL_Window*, int w, int h) {
    wm.window.w = w;
    wm.window.h = h;
}

void SDL_SetWindowPosition(SDL_Window*, int x, int y) {
    wm.window.x = x;
    wm.window.y = y;
}

void SDL_SetWindowMinimumSize(SDL_Window*, int, int) {}

int SDL_GetWindowDisplayIndex(SDL_Window*) { return 0; }

int SDL_GetDisplayBounds(int, SDL_Rect* rect) {
    *rect = wm.display;
    return 0;
}

int SDL_GetDisplayUsableBounds(int, SDL_Rect* rect) {
    *rect = wm.display;
    return 0;
}

// A frame of 4 pixels a side and 24 above, for a plain window.
int SDL_GetWindowBordersSize(SDL_Window*, int* top, int* left, int* bottom, int* right) {
    const int frame = wm.fullscreen ? 0 : 4;
    *top = wm.fullscreen ? 0 : 24;
    *left = frame;
    *bottom = frame;
    *right = frame;
    return 0;
}

} // extern "C"

namespace {

using sdl_backend::WindowPlacement;

class WindowPlacementTest : public ::testing::Test {
  protected:
    void SetUp() override { wm = ModelWindowManager{}; }

    // The frames the program draws: the placement's work after each, and
    // then the window manager's answer to the requests made so far.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            placement.follow_up(window);
            if (wm.losing) {
                wm.losing = false;
                wm.window = wm.windowed;
            }
        }
    }

    // Alt+Enter to a plain window, a second of frames, and Alt+Enter back,
    // with the model losing the next LOST fullscreen requests.
    void back_to_fullscreen(int lost) {
        placement.toggle_fullscreen(window);
        frames(70);
        ASSERT_FALSE(placement.fullscreen());
        ASSERT_EQ(wm.window.w, 960);
        wm.requests_to_lose = lost;
        wm.fullscreen_requests = 0;
        wm.windowed_requests = 0;
        placement.toggle_fullscreen(window);
    }

    bool fills_display() const {
        return wm.window.w == wm.display.w && wm.window.h == wm.display.h;
    }

    WindowPlacement placement;
};

// A request the window follows is made once; one that is lost is made
// again, after a second out of fullscreen, twice at most.
TEST_F(WindowPlacementTest, FullscreenRequestLostIsMadeAgainTwiceAtMost) {
    const struct {
        int lost;
        int requests; // fullscreen requests in all, the first included
        bool fills;   // the window has the display's size at the end
    } cases[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 3, false}, {1000, 3, false}};
    for (const auto& c : cases) {
        SetUp();
        placement = WindowPlacement{};
        back_to_fullscreen(c.lost);
        frames(1000);
        EXPECT_EQ(wm.fullscreen_requests, c.requests) << c.lost << " lost";
        EXPECT_EQ(wm.windowed_requests, c.requests - 1) << c.lost << " lost";
        EXPECT_EQ(fills_display(), c.fills) << c.lost << " lost";
        EXPECT_TRUE(placement.fullscreen()) << c.lost << " lost";
    }
}

// A second after a lost request the window leaves fullscreen, not sooner,
// and a second after that the request is made again.
TEST_F(WindowPlacementTest, LostRequestWaitsASecondEachWay) {
    back_to_fullscreen(1);
    frames(69);
    EXPECT_EQ(wm.windowed_requests, 0);
    EXPECT_EQ(wm.window.w, 960);
    frames(1);
    EXPECT_EQ(wm.windowed_requests, 1);
    EXPECT_FALSE(wm.fullscreen);
    frames(69);
    EXPECT_EQ(wm.fullscreen_requests, 1);
    frames(1);
    EXPECT_EQ(wm.fullscreen_requests, 2);
    EXPECT_TRUE(fills_display());
}

// A window that has the display's size again by the end of the second
// needs no second request; a size it is given after that (the window
// manager's or the user's) is kept.
TEST_F(WindowPlacementTest, SizeAtTheSecondDecides) {
    back_to_fullscreen(1);
    frames(68);
    wm.window = wm.display; // the window manager's answer, late
    frames(2);
    wm.window.w = 800;
    frames(300);
    EXPECT_EQ(wm.fullscreen_requests, 1);
    EXPECT_EQ(wm.window.w, 800);
}

// Alt+Enter back to a window before the second is out ends the check; the
// next Alt+Enter to fullscreen has its own two requests again.
TEST_F(WindowPlacementTest, EachFullscreenRequestHasItsOwnRetries) {
    back_to_fullscreen(1);
    frames(30);
    placement.toggle_fullscreen(window);
    frames(300);
    EXPECT_EQ(wm.fullscreen_requests, 1);
    EXPECT_FALSE(placement.fullscreen());
    EXPECT_FALSE(wm.fullscreen);

    wm.requests_to_lose = 2;
    placement.toggle_fullscreen(window);
    frames(500);
    EXPECT_EQ(wm.fullscreen_requests, 4);
    EXPECT_TRUE(fills_display());
}

} // namespace

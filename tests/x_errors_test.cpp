// The X error handler against a real X server (tests/e2e/x_errors.sh gives
// one): which errors mark the watched window gone, which are ignored, which
// still reach the handler installed before (here one that counts), and a
// connection lost on a write.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "backends/x11/x_errors.h"

namespace {

int passed_on = 0; // errors that reached the handler before the watcher's

int count_error(Display*, XErrorEvent*) {
    ++passed_on;
    return 0;
}

class XErrorsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server at $DISPLAY";
        XSetErrorHandler(count_error);
    }

    void SetUp() override {
        ASSERT_NE(display, nullptr);
        passed_on = 0;
    }

    static Window new_window() {
        return XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
    }

    // What SDL asks about a window's place: coordinates from WINDOW to the
    // root, and the reply (or error) awaited.
    static void translate_from(Window window) {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        XSync(display, False);
    }

    static void attributes_of(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        XSync(display, False);
    }

    static Display* display;
};

Display* XErrorsTest::display = nullptr;

// A frame destroyed while the window is not: translating from it fails, and
// the window is not taken for gone; other errors about another window still
// reach the handler before.
TEST_F(XErrorsTest, FrameGoneIsIgnoredAndOtherErrorsPassOn) {
    const Window window = new_window();
    const Window frame = new_window();
    x11::watch_window(window);
    XDestroyWindow(display, frame);
    translate_from(frame);
    EXPECT_EQ(passed_on, 0);
    EXPECT_FALSE(x11::window_gone());

    attributes_of(frame);
    EXPECT_EQ(passed_on, 1);
    EXPECT_FALSE(x11::window_gone());
    XDestroyWindow(display, window);
    XSync(display, False);
}

// The watched window destroyed: the first error about it marks it gone,
// and every error after that is ignored.
TEST_F(XErrorsTest, WatchedWindowGoneTakesEveryLaterError) {
    const Window window = new_window();
    const Window other = new_window();
    x11::watch_window(window);
    translate_from(window);
    EXPECT_FALSE(x11::window_gone());
    XDestroyWindow(display, window);
    XDestroyWindow(display, other);
    translate_from(window);
    EXPECT_TRUE(x11::window_gone());
    attributes_of(other);
    EXPECT_EQ(passed_on, 0);
}

// A request written to a server that has gone, before its end is read: the
// write fails, and the lost connection is one line and status 1, not
// SIGPIPE. In place of the connection to the server goes a socket whose
// other end reads no more but has not yet closed, so that the write comes
// first.
TEST(XConnectionTest, WriteToAGoneServerIsOneLineAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            x11::watch_connection("tilewave");
            Display* own = XOpenDisplay(nullptr);
            if (own == nullptr) {
                std::_Exit(3);
            }
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
                std::_Exit(4);
            }
            shutdown(ends[1], SHUT_RD);
            dup2(ends[0], ConnectionNumber(own));
            XNoOp(own);
            XFlush(own);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(1), "^tilewave: lost the connection to the display server\n$");
}

} // namespace

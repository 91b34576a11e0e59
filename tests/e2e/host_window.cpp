// A window made by another program, for the screensaver to draw into: a
// plain top-level X window of the given size with a white background (so
// that black bars are the screensaver's own) and a drop-target mark, mapped,
// and a pixmap beside it (an id that is not a window). Prints "WINDOW PIXMAP" in hexadecimal on one
// line, then keeps both until it is ended by a signal.
// usage: host_window WIDTH HEIGHT
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(std::atoi(argv[1])),
        static_cast<unsigned>(std::atoi(argv[2])), 0, BlackPixel(display, screen),
        WhitePixel(display, screen));
    XStoreName(display, window, "tilewave-host");
    // A drop target of XDND version 4: SDL marks the windows it has as
    // targets of version 5, and the mark must be this one again at the end.
    const long drop_version = 4;
    XChangeProperty(display, window, XInternAtom(display, "XdndAware", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&drop_version), 1);
    const Pixmap pixmap =
        XCreatePixmap(display, window, 8, 8, static_cast<unsigned>(DefaultDepth(display, screen)));
    // Mapped and viewable before the id is given out.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    XSelectInput(display, window, NoEventMask);
    XSync(display, False);
    std::printf("0x%lx 0x%lx\n", window, pixmap);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

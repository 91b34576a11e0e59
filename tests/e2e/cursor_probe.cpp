// What the pointer looks like where it is now, as the X server draws it
// (XFixes): prints "WIDTH HEIGHT SHOWN", SHOWN being the number of the
// cursor image's pixels that are not fully transparent (0 for a hidden
// pointer).
// usage: cursor_probe
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cursor_probe: cannot open the display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (XFixesQueryExtension(display, &event_base, &error_base) == 0) {
        std::fprintf(stderr, "cursor_probe: no XFixes extension\n");
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        std::fprintf(stderr, "cursor_probe: no cursor image\n");
        return 1;
    }
    long shown = 0;
    for (long i = 0; i < static_cast<long>(image->width) * image->height; ++i) {
        shown += (image->pixels[i] >> 24) != 0; // ARGB, alpha in the top byte
    }
    std::printf("%d %d %ld\n", image->width, image->height, shown);
    XFree(image);
    XCloseDisplay(display);
    return 0;
}

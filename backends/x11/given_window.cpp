#include "backends/x11/given_window.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "backends/x11/x_errors.h"

namespace x11 {

namespace {

bool request_failed;

// What SDL writes on a window it is given: the drop-target mark (or, with
// drops off, takes it away), and, when a renderer has it take the window
// anew for OpenGL, the window's title as it read it, in every form. These
// are noted before SDL has the window and put back as they were after.
constexpr const char* SDL_PROPERTIES[] = {"XdndAware",    "WM_NAME",           "_NET_WM_NAME",
                                          "WM_ICON_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON"};
constexpr std::size_t SDL_PROPERTY_COUNT = sizeof SDL_PROPERTIES / sizeof SDL_PROPERTIES[0];
// The longest value read, in 32-bit units: an icon of 256 x 256 and more.
constexpr long MAX_PROPERTY_UNITS = 1L << 20;

struct Property {
    bool present = false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> data;
};
Property found[SDL_PROPERTY_COUNT];

bool same(const Property& a, const Property& b) {
    return a.present == b.present && (!a.present || (a.type == b.type && a.format == b.format &&
                                                     a.items == b.items && a.data == b.data));
}

Property read_property(Display* display, Window window, Atom name) {
    Property property;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, MAX_PROPERTY_UNITS, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        type != None) {
        property.present = true;
        property.type = type;
        property.format = format;
        property.items = items;
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        property.data.assign(data, data + items * unit);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return property;
}

int note_error(Display*, XErrorEvent*) {
    request_failed = true;
    return 0;
}

std::string hex(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

} // namespace

std::uint32_t checked_given_window(std::uint32_t id, const char* named, std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = std::string("cannot open the display: ") + unreachable_display();
        return 0;
    }
    const Window window = id != 0 ? id : DefaultRootWindow(display);
    XSync(display, False);
    request_failed = false;
    const XErrorHandler before = XSetErrorHandler(note_error);
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(display, window, &attributes);
    for (std::size_t i = 0; status != 0 && i < SDL_PROPERTY_COUNT; ++i) {
        found[i] = read_property(display, window, XInternAtom(display, SDL_PROPERTIES[i], False));
    }
    XSync(display, False);
    XSetErrorHandler(before);
    XCloseDisplay(display);
    if (status == 0 || request_failed) {
        error = named + hex(id) + " is not a window on the display";
        return 0;
    }
    return static_cast<std::uint32_t>(window);
}

void given_window_taken(Display* display, unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return;
    }
    // Event masks are each client's own: xscreensaver's selection on its
    // window stays as it is, and this one goes with the connection. Its
    // exposures too: the server fills what it shows again with the window's
    // background, and the next frame paints over all of it.
    XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask | ExposureMask);
    for (std::size_t i = 0; i < SDL_PROPERTY_COUNT; ++i) {
        const Atom name = XInternAtom(display, SDL_PROPERTIES[i], False);
        const Property& was = found[i];
        if (same(read_property(display, window, name), was)) {
            continue; // untouched: nothing is written
        }
        if (was.present) {
            XChangeProperty(display, window, name, was.type, was.format, PropModeReplace,
                            was.data.data(), static_cast<int>(was.items));
        } else {
            XDeleteProperty(display, window, name);
        }
    }
}

void given_window_released(Display* display, unsigned long window) {
    XClearWindow(display, window);
    XFlush(display);
}

} // namespace x11

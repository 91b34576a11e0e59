// The command lines of the screensaver: tilewave-screensaver, the hack that
// xscreensaver runs on X11, and tilewave.scr, the screensaver Windows runs.
// Plain parsing, no platform headers: both are tested on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace screensaver {

// ---- tilewave-screensaver (X11) ----------------------------------------------

// Where the hack draws.
enum class Place {
    own_window,   // a window of its own, for trying it (--window, or nothing given)
    given_window, // a window someone else made: --window-id, or XSCREENSAVER_WINDOW
    root_window,  // the root window of the default screen (--root outside xscreensaver)
};

struct HackOptions {
    bool help = false;
    bool version = false;
    Place place = Place::own_window;
    std::uint32_t window = 0;             // the X window id, for given_window
    bool window_from_environment = false; // that id came from XSCREENSAVER_WINDOW
};

struct ParsedHackOptions {
    HackOptions options;
    std::string error; // one line without the program's name; empty when good
};

// The arguments after the program's name, and XSCREENSAVER_WINDOW (null or
// empty when it is not set). Each option also takes one dash (-root), as
// xscreensaver's own hacks do; "--" ends the options, and the hack takes no
// other arguments. --window-id ID wins over everything else (xscreensaver's
// settings dialog adds it to a command that has --root for its preview); the
// last one given counts. --root and --window ask for two places and are
// refused together. --window is a window of its own; --root or nothing at
// all draw into XSCREENSAVER_WINDOW when xscreensaver sets it, else the root
// (--root) or a window of its own (nothing).
ParsedHackOptions parse_hack_options(int argc, const char* const* argv,
                                     const char* xscreensaver_window);

// An X window id: hexadecimal after 0x or 0X, else decimal; from 1 to
// 0xFFFFFFFF. False for anything else (empty, signs, spaces, other text).
bool parse_window_id(const std::string& text, std::uint32_t& id);

// What --help prints.
const char* hack_usage();

// ---- tilewave.scr (Windows) --------------------------------------------------

enum class SaverMode {
    run,       // /s: fullscreen over every monitor until a key, a click or a move
    preview,   // /p HWND: inside the settings dialog's little screen
    configure, // /c, /c HWND, /c:HWND or nothing: the dialog that says there is nothing to set
    password,  // /a, /a HWND, /a:HWND (Windows 95's password change): there is none to change
};

struct SaverOptions {
    SaverMode mode = SaverMode::configure;
    std::uint64_t window = 0; // the parent for preview, the owner of a dialog (0: none)
};

struct ParsedSaverOptions {
    SaverOptions options;
    std::string error; // one line; empty when good
};

// The arguments after the program's name as Windows passes them: /s, /p HWND
// or /p:HWND, /c, /c HWND or /c:HWND, /a, /a HWND or /a:HWND, each with / or
// -, in any case. HWND is decimal, from 1 to the largest value a pointer
// holds on 64-bit Windows.
ParsedSaverOptions parse_saver_options(int argc, const char* const* argv);

} // namespace screensaver

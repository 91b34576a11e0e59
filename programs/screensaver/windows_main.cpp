// tilewave.scr: the effect as a Windows screensaver. /s runs it fullscreen
// and topmost over the whole virtual desktop (every monitor) until a key, a
// click or a move of the mouse; /p HWND draws it into a child window filling
// that window's client area (the settings dialog's little screen) until the
// window goes away; /c and no argument show a dialog that says there is
// nothing to set, and /a (Windows 95's password change) one that says there
// is no password.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/sdl/screen.h"
#include "effect/effect.h"
#include "programs/screensaver/options/options.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"tilewave screensaver";

std::wstring wide(const std::string& text) {
    std::wstring out;
    for (char c : text) {
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

void show_message(HWND owner, const std::string& text, UINT icon) {
    MessageBoxW(owner, wide(text).c_str(), L"tilewave screensaver", MB_OK | icon);
}

// The windows are plain: black behind the picture, no cursor of their own
// (SDL hides the pointer over the fullscreen one), painted only by SDL.
bool register_class(HINSTANCE instance) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = WINDOW_CLASS;
    return RegisterClassW(&window_class) != 0;
}

// Over every monitor, above every other window, without a frame. Not a
// tool window: a window manager (Wine's on X11) may not give one the keyboard.
HWND make_fullscreen_window(HINSTANCE instance) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return CreateWindowExW(WS_EX_TOPMOST, WINDOW_CLASS, L"tilewave", WS_POPUP | WS_VISIBLE, x, y, w,
                           h, nullptr, nullptr, instance, nullptr);
}

// A child filling the parent's client area.
HWND make_preview_window(HINSTANCE instance, HWND host) {
    RECT area{};
    GetClientRect(host, &area);
    return CreateWindowExW(0, WINDOW_CLASS, L"tilewave preview", WS_CHILD | WS_VISIBLE, 0, 0,
                           area.right - area.left, area.bottom - area.top, host, nullptr, instance,
                           nullptr);
}

} // namespace

int main(int argc, char** argv) {
    SDL_SetMainReady();
    namespace options = screensaver;
    const options::ParsedSaverOptions parsed =
        options::parse_saver_options(argc, const_cast<const char* const*>(argv));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tilewave.scr: %s\n", parsed.error.c_str());
        show_message(nullptr, "tilewave.scr: " + parsed.error, MB_ICONERROR);
        return EXIT_FAILURE;
    }
    const HWND given = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(parsed.options.window));
    const HWND owner = given != nullptr && IsWindow(given) != 0 ? given : nullptr;
    if (parsed.options.mode == options::SaverMode::configure) {
        show_message(owner,
                     "The tilewave screensaver has nothing to set.\n\nVersion " TILEWAVE_VERSION,
                     MB_ICONINFORMATION);
        return EXIT_SUCCESS;
    }
    if (parsed.options.mode == options::SaverMode::password) {
        show_message(owner, "The tilewave screensaver has no password to change.",
                     MB_ICONINFORMATION);
        return EXIT_SUCCESS;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_class(instance)) {
        std::fprintf(stderr, "tilewave.scr: cannot register its window class\n");
        return EXIT_FAILURE;
    }
    HWND window = nullptr;
    sdl_backend::ScreenSetup setup;
    setup.program_name = "tilewave.scr";
    setup.place = sdl_backend::Place::given_window;
    if (parsed.options.mode == options::SaverMode::preview) {
        if (IsWindow(given) == 0) {
            std::fprintf(stderr, "tilewave.scr: %llu is not a window\n",
                         static_cast<unsigned long long>(parsed.options.window));
            return EXIT_FAILURE;
        }
        window = make_preview_window(instance, given);
        setup.host_window = reinterpret_cast<std::uintptr_t>(given);
        setup.input = sdl_backend::Input::ignored;
    } else {
        window = make_fullscreen_window(instance);
        if (window != nullptr) {
            SetForegroundWindow(window);
        }
        setup.input = sdl_backend::Input::ends;
    }
    if (window == nullptr) {
        std::fprintf(stderr, "tilewave.scr: cannot make its window\n");
        return EXIT_FAILURE;
    }
    setup.given_window = reinterpret_cast<std::uintptr_t>(window);
    sdl_backend::set_up_screen(setup);
    const int status = effect::run_effect();
    if (IsWindow(window) != 0) {
        DestroyWindow(window);
    }
    return status;
}

// plain-sdl-texture: an SDL program of the ordinary kind, for comparison
// with tilewave. It is not tilewave code: a desktop-fullscreen window, the
// default renderer (SDL_CreateRenderer(window, -1, 0)), a 320 x 200
// streaming texture shown at 4:3 through the renderer's logical size, and
// each refresh one copy of a constant 320 x 200 image into the texture, a
// clear, a copy to the window and a present, paced to the same 70.086 Hz by
// SDL_Delay. Until a key, a click or SIGINT/SIGTERM (SDL's quit event). On
// standard error it names its renderer and, at the end, its presents.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

int main(int, char**) {
    constexpr int WIDTH = 320;
    constexpr int HEIGHT = 200;
    constexpr double REFRESH_HZ = 25175000.0 / (800.0 * 449.0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plain-sdl-texture: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("plain-sdl-texture", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                         480, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer != nullptr
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                               : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "plain-sdl-texture: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    std::fprintf(stderr, "renderer %s\n", info.name);
    SDL_RenderSetLogicalSize(renderer, WIDTH, HEIGHT * 6 / 5); // 4:3

    static std::uint32_t image[WIDTH * HEIGHT];
    for (int i = 0; i < WIDTH * HEIGHT; ++i) {
        const std::uint32_t grey = static_cast<std::uint32_t>(i % WIDTH) * 255 / (WIDTH - 1);
        image[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double ticks_per_refresh = frequency / REFRESH_HZ;
    Uint64 first = 0; // the first present, which also waits for the new window
    Uint64 last = 0;
    double next = 0; // the next refresh's start, in performance counter ticks
    long long presents = 0;
    for (bool running = true; running;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            running = running && event.type != SDL_QUIT && event.type != SDL_KEYDOWN &&
                      event.type != SDL_MOUSEBUTTONDOWN;
        }
        SDL_UpdateTexture(texture, nullptr, image, WIDTH * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        last = SDL_GetPerformanceCounter();
        if (presents++ == 0) {
            first = last;
            next = static_cast<double>(last);
        }
        // Waited for in whole milliseconds; a refresh missed is not made up.
        next = std::max(next + ticks_per_refresh, static_cast<double>(last));
        const double now = static_cast<double>(SDL_GetPerformanceCounter());
        if (next > now) {
            SDL_Delay(static_cast<Uint32>((next - now) * 1000.0 / frequency));
        }
    }
    const double seconds = static_cast<double>(last - first) / frequency;
    std::fprintf(stderr, "presents %lld mean_hz %.3f\n", presents,
                 seconds > 0 ? static_cast<double>(presents - 1) / seconds : 0.0);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

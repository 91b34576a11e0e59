// The driver on the headless backend with no pacing, until a key that
// arrives after FRAMES frames (default 17,100,000: past the point where
// time stops advancing). Reports the frames, the wall time and the time the
// last frame shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backends/headless/headless.h"
#include "effect/effect.h"

int main(int argc, char** argv) {
    const long long frames = argc > 1 ? std::atoll(argv[1]) : 17'100'000LL;
    headless::press_key_after_frames(frames, 'q');
    const auto start = std::chrono::steady_clock::now();
    const int status = effect::run_effect();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    // The last frame shown tells the time it was composed at.
    const float end_time = effect::time_after_frames(static_cast<std::uint64_t>(frames - 1));
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    effect::compose_frame(frame.data(), end_time);
    const bool shows_end_time =
        std::memcmp(frame.data(), headless::screen(), effect::SCREEN_BYTES) == 0;
    std::printf("frames %lld wall_s %.1f per_frame_us %.3f effect_time_at_end %.6f "
                "last_frame_matches %s status %d\n",
                static_cast<long long>(headless::presented_frames()), wall.count(),
                wall.count() * 1e6 / static_cast<double>(headless::presented_frames()),
                static_cast<double>(end_time), shows_end_time ? "yes" : "no", status);
    return shows_end_time && headless::presented_frames() == frames ? 0 : 1;
}

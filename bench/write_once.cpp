// The write-once cost of a picture: a memset of W x H 32-bit pixels once a
// refresh of the 70.086 Hz virtual refresh, paced by the same refresh wait
// as the window program, until SIGINT or SIGTERM; then on standard error
// the frames written and their mean rate. What the program costs beyond
// this at the same size is its presentation's own work.
// usage: tilewave-write-once WIDTH HEIGHT
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "picture/refresh_clock.h"
#include "picture/steady_refresh_timer.h"

namespace {

volatile std::sig_atomic_t stop;

void on_stop(int) { stop = 1; }

int parse(const char* text) {
    int value = 0;
    const std::string_view s(text);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc{} && end == s.data() + s.size() && value > 0 ? value : 0;
}

} // namespace

int main(int argc, char** argv) {
    const int w = argc == 3 ? parse(argv[1]) : 0;
    const int h = argc == 3 ? parse(argv[2]) : 0;
    if (w == 0 || h == 0) {
        std::fputs("usage: tilewave-write-once WIDTH HEIGHT\n", stderr);
        return 2;
    }
    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    platform::refresh::SteadyTimer timer;
    using Clock = std::chrono::steady_clock;
    Clock::time_point first;
    Clock::time_point last;
    long long frames = 0;
    for (std::uint8_t value = 0; stop == 0; ++value) {
        platform::refresh::wait_for_next_refresh(timer);
        std::memset(picture.data(), value, picture.size() * sizeof picture[0]);
        // The picture is read by no one: keep the compiler from dropping it.
        asm volatile("" : : "r"(picture.data()) : "memory");
        last = Clock::now();
        if (frames++ == 0) {
            first = last;
        }
    }
    const double seconds = std::chrono::duration<double>(last - first).count();
    std::fprintf(stderr, "frames %lld mean_hz %.3f\n", frames,
                 seconds > 0 ? static_cast<double>(frames - 1) / seconds : 0.0);
    return 0;
}

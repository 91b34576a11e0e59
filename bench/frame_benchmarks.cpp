// tilewave-bench: the cost of one frame against the memory traffic the frame
// structure cannot avoid, and against every pixel evaluated on its own.
#include <benchmark/benchmark.h>

#include <cstring>

#include "backends/headless/headless.h"
#include "display/display.h"
#include "effect/effect.h"
#include "picture/palette_lookup.h"
#include "picture/picture_scaler.h"
#include "reference/literal_frame.h"

namespace {

constexpr int N = effect::SCREEN_BYTES;
constexpr int BAND = N / 4;

alignas(64) std::uint8_t work_image[N];
alignas(64) std::uint8_t frame[N];
alignas(64) std::uint32_t texture[N];

void compose_frame(benchmark::State& state, float effect_time) {
    effect::work_buffer = work_image;
    for (auto _ : state) {
        effect::compose_frame(frame, effect_time);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(compose_frame, quotient_phase, 1.0f);
BENCHMARK_CAPTURE(compose_frame, product_phase, 701.0f);
BENCHMARK_CAPTURE(compose_frame, past_32768, 32769.015625f);

// 16000 cosines and sines a frame, one pair for every pattern pixel.
void literal_reference(benchmark::State& state) {
    for (auto _ : state) {
        reference::render_tiles(work_image, 1.0f);
        const int pos = effect::scroll_offset(1.0f);
        std::memcpy(frame, work_image + pos, N - pos);
        std::memcpy(frame + N - pos, work_image, pos);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(literal_reference);

// The traffic of the frame structure on the same buffers: the band written,
// copied down twice, and the rotated copy.
void copy_floor(benchmark::State& state) {
    const int pos = effect::scroll_offset(1.0f);
    for (auto _ : state) {
        std::memset(work_image, 0x5A, BAND);
        benchmark::ClobberMemory();
        std::memcpy(work_image + BAND, work_image, BAND);
        std::memcpy(work_image + 2 * BAND, work_image, 2 * BAND);
        benchmark::ClobberMemory();
        std::memcpy(frame, work_image + pos, N - pos);
        std::memcpy(frame + N - pos, work_image, pos);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(copy_floor);

// The SDL backend's conversion of each presented frame, without a window.
void present_frame_conversion(benchmark::State& state) {
    headless::reset();
    display::enter_graphics_mode();
    std::uint32_t table[256];
    platform::picture::build_lookup(table);
    effect::work_buffer = work_image;
    effect::compose_frame(frame, 1.0f);
    for (auto _ : state) {
        platform::picture::convert_image(frame, table, texture, effect::SCREEN_WIDTH * 4);
        benchmark::DoNotOptimize(texture);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(present_frame_conversion);

// The same without a GPU: palette lookup and scaling to a 1024 x 768 surface.
void present_frame_surface_1024x768(benchmark::State& state) {
    constexpr int W = 1024;
    constexpr int H = 768;
    static std::uint32_t surface[W * H];
    static std::uint32_t row_cache[W];
    static platform::picture::Tap x_taps[W];
    static platform::picture::Tap y_taps[H];
    headless::reset();
    display::enter_graphics_mode();
    std::uint32_t table[256];
    platform::picture::build_lookup(table);
    platform::picture::build_taps(x_taps, W, effect::SCREEN_WIDTH, 4);
    platform::picture::build_taps(y_taps, H, effect::SCREEN_HEIGHT, 4);
    effect::work_buffer = work_image;
    effect::compose_frame(frame, 1.0f);
    for (auto _ : state) {
        platform::picture::scale_picture(frame, table, x_taps, W, y_taps, H, surface, W, row_cache);
        benchmark::DoNotOptimize(surface);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(present_frame_surface_1024x768);

// A 3840 x 2160 screen: the 2880 x 2160 picture, 9 times across (whole) and
// 11 times down, shrunk to 2160 (blended at block edges), against the cost of
// writing its pixels once.
constexpr int UHD_W = 2880;
constexpr int UHD_H = 2160;
std::uint32_t uhd_surface[UHD_W * UHD_H];

void write_once_2880x2160(benchmark::State& state) {
    for (auto _ : state) {
        std::memset(uhd_surface, 0x5A, sizeof uhd_surface);
        benchmark::DoNotOptimize(uhd_surface);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(write_once_2880x2160);

void present_frame_surface_3840x2160(benchmark::State& state) {
    static std::uint32_t row_cache[UHD_W];
    static platform::picture::Tap x_taps[UHD_W];
    static platform::picture::Tap y_taps[UHD_H];
    headless::reset();
    display::enter_graphics_mode();
    std::uint32_t table[256];
    platform::picture::build_lookup(table);
    platform::picture::build_taps(x_taps, UHD_W, effect::SCREEN_WIDTH, 9);
    platform::picture::build_taps(y_taps, UHD_H, effect::SCREEN_HEIGHT, 11);
    effect::work_buffer = work_image;
    effect::compose_frame(frame, 1.0f);
    for (auto _ : state) {
        platform::picture::scale_picture(frame, table, x_taps, UHD_W, y_taps, UHD_H, uhd_surface,
                                         UHD_W, row_cache);
        benchmark::DoNotOptimize(uhd_surface);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(present_frame_surface_3840x2160);

} // namespace

BENCHMARK_MAIN();

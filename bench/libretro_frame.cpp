// A frame of the libretro core against a frame of the headless backend, in
// one run: the same driver loop, composing and presenting; the core also
// hands each frame over as XRGB8888 through the palette and switches
// between the frontend's stack and the driver's twice. The core is loaded as
// a frontend loads it (dlopen); its frames go to a callback that keeps
// nothing.
// usage: tilewave-bench-libretro [Google Benchmark options], e.g.
//        --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "effect/effect.h"
#include "picture/palette_lookup.h"
#include "tests/libretro/core_host.h"

namespace {

constexpr int FRAMES = 1000;

void headless_frames(benchmark::State& state) {
    for (auto _ : state) {
        headless::reset();
        headless::press_key_after_frames(FRAMES, 'q');
        effect::run_effect();
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetLabel("1000 frames");
}
BENCHMARK(headless_frames)->Unit(benchmark::kMillisecond);

// What the core adds to a frame: the palette conversion every presenting
// backend makes (the SDL window too), a frame of indices to 32-bit pixels.
void palette_conversion(benchmark::State& state) {
    headless::reset();
    headless::press_key_after_frames(1, 'q');
    effect::run_effect(); // a frame and the grey ramp
    std::vector<std::uint32_t> table(256);
    std::vector<std::uint32_t> pixels(effect::SCREEN_BYTES);
    platform::picture::build_lookup(table.data());
    for (auto _ : state) {
        for (int i = 0; i < FRAMES; ++i) {
            platform::picture::convert_image(headless::screen(), table.data(), pixels.data(),
                                             effect::SCREEN_WIDTH * 4);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetLabel("1000 frames");
}
BENCHMARK(palette_conversion)->Unit(benchmark::kMillisecond);

const void* last_frame = nullptr;
void keep_nothing(const void* data, unsigned, unsigned, std::size_t) { last_frame = data; }

void libretro_core_frames(benchmark::State& state) {
    std::string error;
    core_host::Core core = core_host::open_core(LIBRETRO_CORE, error);
    if (core.handle == nullptr || !core_host::start(core)) {
        state.SkipWithError(("the core did not load: " + error).c_str());
        return;
    }
    core.set_video_refresh(keep_nothing);
    for (auto _ : state) {
        for (int i = 0; i < FRAMES; ++i) {
            core.run();
        }
        benchmark::DoNotOptimize(last_frame);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetLabel("1000 frames");
    core_host::close_core(core);
}
BENCHMARK(libretro_core_frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

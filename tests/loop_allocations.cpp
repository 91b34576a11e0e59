// The frame loop allocates nothing: every allocation the program's own code
// makes is counted (-Wl,--wrap on the allocator), and a run of 2000 frames
// makes as many as a run of 2, the two screen images.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "effect/effect.h"
#include "platform/headless/headless.h"

namespace {
long allocations;
}

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __real_realloc(void* pointer, std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size) {
    ++allocations;
    return __real_malloc(size);
}
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __real_calloc(count, size);
}
extern "C" void* __wrap_realloc(void* pointer, std::size_t size) {
    ++allocations;
    return __real_realloc(pointer, size);
}

namespace {

long allocations_in_run(int frames) {
    headless::reset();
    headless::press_key_after_frames(frames, 'q');
    const long before = allocations;
    effect::run_effect();
    const long made = allocations - before;
    std::free(effect::work_buffer);
    effect::work_buffer = nullptr;
    if (headless::presented_frames() != frames) {
        std::printf("ran %lld frames, not %d\n",
                    static_cast<long long>(headless::presented_frames()), frames);
        return -1;
    }
    return made;
}

} // namespace

int main() {
    const long short_run = allocations_in_run(2);
    const long long_run = allocations_in_run(2000);
    std::printf("allocations: %ld in a run of 2 frames, %ld in a run of 2000\n", short_run,
                long_run);
    const bool ok = short_run == 2 && long_run == 2;
    return ok ? 0 : 1;
}

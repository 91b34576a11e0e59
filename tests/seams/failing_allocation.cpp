// Link-time seam for the out-of-memory paths: with -Wl,--wrap=malloc and
// -Wl,--wrap=calloc, the
// FAILING_ALLOCATION-th screen-sized allocation of the program fails. A key
// is queued so that a run that does get its memory ends at once, and the
// display state the program ends in goes to standard error.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "platform/headless/headless.h"

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __real_calloc(std::size_t count, std::size_t size);

namespace {

bool fails_now(std::size_t bytes) {
    static int screen_allocations = 0;
    return bytes == static_cast<std::size_t>(display::SCREEN_BYTES) &&
           ++screen_allocations == FAILING_ALLOCATION;
}

} // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
    return fails_now(size) ? nullptr : __real_malloc(size);
}

// The compiler may turn an allocation that is then cleared into calloc.
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
    return fails_now(count * size) ? nullptr : __real_calloc(count, size);
}

namespace {

void report_display() {
    std::fprintf(stderr, "video mode %02x after %d mode switches\n", headless::video_mode(),
                 headless::mode_switches());
}

const bool installed = [] {
    headless::push_key('q');
    std::atexit(report_display);
    return true;
}();

} // namespace

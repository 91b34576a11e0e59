// Link-time seam for the out-of-memory paths: with -Wl,--wrap=malloc and
// -Wl,--wrap=calloc, the FAILING_ALLOCATION-th screen-sized allocation of the
// program fails. A key is queued so that a run that does get its memory ends
// at once. Each mode switch is logged as a line on standard output, through
// the stream the program prints its message to, so the output shows in
// which order the two came.
#include <cstddef>
#include <cstdio>

#include "backends/headless/headless.h"
#include "display/display.h"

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

const bool installed = [] {
    headless::push_key('q');
    headless::log_mode_switches(stdout);
    return true;
}();

} // namespace

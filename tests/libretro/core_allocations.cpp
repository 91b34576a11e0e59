// The core allocates nothing per frame: every allocation of the process is
// counted (malloc and its kin defined here, ahead of the C library's, so
// that the core's calls and those of the C++ library inside it come here
// too), and 2000 frames make none once the core has started, with a state
// saved and loaded at every frame as rewind and run-ahead do.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core_host.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
long allocations = 0;
}

extern "C" {
void* malloc(std::size_t size) {
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    ++allocations;
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
    ++allocations;
    *pointer = __libc_memalign(alignment, size);
    return *pointer == nullptr ? 12 : 0;
}
}

int main() {
    std::string error;
    core_host::Core core = core_host::open_core(LIBRETRO_CORE, error);
    if (core.handle == nullptr || !core_host::start(core)) {
        std::fprintf(stderr, "the core did not load: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned char> state(core.serialize_size());
    // The first frame sizes the host's own copy of a frame.
    core.run();
    const long started = allocations;
    long refused = 0;
    for (int i = 0; i < 2000; ++i) {
        core.run();
        if (!core.serialize(state.data(), state.size()) ||
            !core.unserialize(state.data(), state.size())) {
            ++refused;
        }
    }
    const long during = allocations - started;
    std::printf("allocations: %ld at start-up, %ld in 2000 frames with a state saved and loaded "
                "each\n",
                started, during);
    core_host::close_core(core);
    if (refused != 0) {
        std::printf("%ld states refused\n", refused);
    }
    return during == 0 && refused == 0 && started > 0 ? 0 : 1;
}

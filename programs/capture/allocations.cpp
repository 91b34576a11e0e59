// Every allocation of tilewave-capture, the libraries' included (FFmpeg,
// x264, libvpx, SVT-AV1, libpng, giflib and the C library's own), ends the
// run with out_of_memory's one line and status 3 when it fails. Left to
// themselves the libraries report it in words of their own, as another error
// ("Invalid argument", "Generic error in an external library") or on lines
// of their own. malloc and its kin here are the C library's, reached through the names
// it keeps for them; a thread that cannot start for want of memory for its
// stack ends the run the same way. Linked into tilewave-capture only; on
// Linux with the GNU C library, and not under AddressSanitizer, which brings
// allocation functions of its own.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "output/messages.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

void* checked(void* memory) {
    if (memory == nullptr) {
        capture::out_of_memory();
    }
    return memory;
}

bool valid_alignment(std::size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return checked(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) noexcept {
    return checked(__libc_calloc(count, size));
}

// realloc to 0 bytes frees, and gives nothing back.
void* realloc(void* memory, std::size_t size) noexcept {
    void* moved = __libc_realloc(memory, size);
    return size == 0 ? moved : checked(moved);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return checked(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (!valid_alignment(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return checked(__libc_memalign(alignment, size));
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) noexcept {
    if (!valid_alignment(alignment) || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    *memory = checked(__libc_memalign(alignment, size));
    return 0;
}

void* valloc(std::size_t size) noexcept {
    return checked(__libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size));
}

void* pvalloc(std::size_t size) noexcept {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return checked(__libc_memalign(page, (size + page - 1) / page * page));
}

// EAGAIN: no memory for the thread's stack (or no thread left to have).
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int result = create(thread, attributes, start, argument);
    if (result == EAGAIN) {
        capture::out_of_memory();
    }
    return result;
}

} // extern "C"

#endif

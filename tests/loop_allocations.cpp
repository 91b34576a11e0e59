// The frame loop allocates nothing: every allocation the program makes is
// counted, through the C allocator (-Wl,--wrap on malloc, calloc, realloc,
// aligned_alloc and posix_memalign) and through every form of the global
// operator new replaced here, and a run of 2000 frames makes as many as a
// run of 2: the two screen images.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "backends/headless/headless.h"
#include "effect/effect.h"

namespace {
// Running total since the program started. It is never set back to zero, so each measurement takes
// the difference between two readings. It is a plain long with no locking, so the count is exact
// only while one thread allocates.
long allocations;
}

extern "C" {
// With --wrap the linker sends references to malloc to __wrap_malloc and references to
// __real_malloc to the allocator itself. It matches symbols by their exact names, hence the C
// linkage.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* pointer, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** pointer, std::size_t alignment, std::size_t size);

// The wrappers count before they forward, so a request that fails is counted as well.
void* __wrap_malloc(std::size_t size) {
    ++allocations;
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __real_calloc(count, size);
}
// Counts as one allocation even when the block is resized in place.
void* __wrap_realloc(void* pointer, std::size_t size) {
    ++allocations;
    return __real_realloc(pointer, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
    ++allocations;
    return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
    ++allocations;
    return __real_posix_memalign(pointer, alignment, size);
}
}

// The global operator new and delete, every form. Each new counts once and
// takes its memory from the unwrapped allocator, so that it is not counted
// again.
namespace {

void* counted(std::size_t size, std::size_t alignment) {
    ++allocations;
    // malloc(0) may return null, which counted_or_throw would take for a failure, so an empty
    // request asks for one byte.
    if (size == 0) {
        size = 1;
    }
    // malloc already aligns for max_align_t. Only stricter alignments, such as the 128 used below,
    // need posix_memalign.
    if (alignment <= alignof(std::max_align_t)) {
        return __real_malloc(size);
    }
    // posix_memalign reports failure through its result, so the pointer is used only when that is
    // 0.
    void* pointer = nullptr;
    return __real_posix_memalign(&pointer, alignment, size) == 0 ? pointer : nullptr;
}

void* counted_or_throw(std::size_t size, std::size_t alignment) {
    void* pointer = counted(size, alignment);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

constexpr std::size_t plain = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t size) { return counted_or_throw(size, plain); }
void* operator new[](std::size_t size) { return counted_or_throw(size, plain); }
void* operator new(std::size_t size, std::align_val_t a) {
    return counted_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return counted_or_throw(size, static_cast<std::size_t>(a));
}
// The nothrow forms call counted directly and hand its null back. An exception leaving a noexcept
// function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size, plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size, plain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(size, static_cast<std::size_t>(a));
}

// Blocks from malloc and posix_memalign are both released with free, so every form ignores the
// size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Returns how many allocations run_effect made, or -1 when it did not present the expected number
// of frames.
long allocations_in_run(int frames) {
    headless::reset();
    headless::press_key_after_frames(frames, 'q');
    // Read after the headless setup, so that what the setup allocates is left out.
    const long before = allocations;
    effect::run_effect();
    const long made = allocations - before;
    // Released and cleared so that the next run also starts without a work buffer.
    std::free(effect::work_buffer);
    effect::work_buffer = nullptr;
    if (headless::presented_frames() != frames) {
        std::printf("ran %lld frames, not %d\n",
                    static_cast<long long>(headless::presented_frames()), frames);
        // -1 can't equal the 2 that main expects, so a run that ended early fails the test instead
        // of passing on a low count.
        return -1;
    }
    return made;
}

// The counting itself works: each way of allocating is seen.
bool every_form_is_counted() {
    const long before = allocations;
    void* c_blocks[4] = {std::malloc(8), std::calloc(2, 8), std::aligned_alloc(64, 64), nullptr};
    c_blocks[1] = std::realloc(c_blocks[1], 32);
    // On failure the slot is set to null, which the free loop below accepts.
    if (posix_memalign(&c_blocks[3], 64, 64) != 0) {
        c_blocks[3] = nullptr;
    }
    delete new int(1);
    delete[] new int[3];
    delete new (std::align_val_t{128}) int(1);
    ::operator delete[](::operator new[](16, std::align_val_t{128}), std::align_val_t{128});
    delete new (std::nothrow) int(1);
    delete[] new (std::nothrow) int[3];
    ::operator delete (::operator new (16, std::align_val_t{128}, std::nothrow),
                       std::align_val_t{128});
    ::operator delete[](::operator new[](16, std::align_val_t{128}, std::nothrow),
                        std::align_val_t{128});
    for (void* block : c_blocks) {
        std::free(block);
    }
    const long seen = allocations - before;
    // Five through the C allocator (malloc, calloc, aligned_alloc, realloc, posix_memalign) and
    // eight through operator new make 13.
    if (seen != 13) {
        std::printf("counted %ld of the 13 allocations of every form\n", seen);
    }
    return seen == 13;
}

} // namespace

int main() {
    const bool counting = every_form_is_counted();
    const long short_run = allocations_in_run(2);
    const long long_run = allocations_in_run(2000);
    std::printf("allocations: %ld in a run of 2 frames, %ld in a run of 2000\n", short_run,
                long_run);
    // Both runs must make exactly 2. A single allocation in each frame would add 2000 to the long
    // run.
    const bool ok = counting && short_run == 2 && long_run == 2;
    return ok ? 0 : 1;
}

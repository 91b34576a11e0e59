#include "backends/libretro/driver_stack.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <ucontext.h>
#endif

// AddressSanitizer follows the switches between the two stacks when it is
// told of them; without that it takes the other stack for an overflow.
#if defined(__SANITIZE_ADDRESS__)
#define TILEWAVE_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILEWAVE_ASAN_FIBERS 1
#endif
#endif
#if defined(TILEWAVE_ASAN_FIBERS)
#include <sanitizer/common_interface_defs.h>
#endif

namespace libretro_machine::driver_stack {

namespace {

int (*driver_function)() = nullptr;
bool driver_running = false;

#if defined(_WIN32)

void* frontend_fiber = nullptr;
void* driver_fiber = nullptr;
bool converted_thread = false;

// The driver stack's size: the effect's frames need a few KB.
constexpr SIZE_T STACK_BYTES = 256 * 1024;

void WINAPI driver_main(void*) {
    driver_function();
    driver_running = false;
    SwitchToFiber(frontend_fiber); // never resumed: release() deletes the fiber
}

void switch_to_driver() {
    if (IsThreadAFiber()) {
        frontend_fiber = GetCurrentFiber();
    } else {
        frontend_fiber = ConvertThreadToFiber(nullptr);
        converted_thread = true;
    }
    SwitchToFiber(driver_fiber);
}

} // namespace

void start(int (*driver)()) {
    driver_function = driver;
    driver_running = true;
    driver_fiber = CreateFiber(STACK_BYTES, driver_main, nullptr);
    if (driver_fiber == nullptr) {
        driver_running = false;
        return;
    }
    switch_to_driver();
}

void yield() { SwitchToFiber(frontend_fiber); }

void resume() { switch_to_driver(); }

void release() {
    if (driver_fiber != nullptr) {
        DeleteFiber(driver_fiber);
        driver_fiber = nullptr;
    }
    if (converted_thread) {
        ConvertFiberToThread();
        converted_thread = false;
    }
}

#else

// The driver stack, kept for the core's lifetime: no allocation per start.
constexpr std::size_t STACK_BYTES = 1024 * 1024;
alignas(64) unsigned char stack_memory[STACK_BYTES];
ucontext_t frontend_context;
ucontext_t driver_context;

#if defined(TILEWAVE_ASAN_FIBERS)
void* frontend_fake_stack = nullptr;
void* driver_fake_stack = nullptr;
const void* frontend_stack_bottom = nullptr;
std::size_t frontend_stack_size = 0;
#endif

void switch_to_driver() {
#if defined(TILEWAVE_ASAN_FIBERS)
    __sanitizer_start_switch_fiber(&frontend_fake_stack, stack_memory, STACK_BYTES);
#endif
    swapcontext(&frontend_context, &driver_context);
#if defined(TILEWAVE_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(frontend_fake_stack, nullptr, nullptr);
#endif
}

// `last`: the driver has ended and its stack is never switched to again.
void switch_to_frontend(bool last) {
#if defined(TILEWAVE_ASAN_FIBERS)
    __sanitizer_start_switch_fiber(last ? nullptr : &driver_fake_stack, frontend_stack_bottom,
                                   frontend_stack_size);
#else
    (void)last;
#endif
    swapcontext(&driver_context, &frontend_context);
#if defined(TILEWAVE_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(driver_fake_stack, &frontend_stack_bottom,
                                    &frontend_stack_size);
#endif
}

void driver_main() {
#if defined(TILEWAVE_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(nullptr, &frontend_stack_bottom, &frontend_stack_size);
#endif
    driver_function();
    driver_running = false;
    switch_to_frontend(true);
}

} // namespace

void start(int (*driver)()) {
    driver_function = driver;
    getcontext(&driver_context);
    driver_context.uc_stack.ss_sp = stack_memory;
    driver_context.uc_stack.ss_size = STACK_BYTES;
    driver_context.uc_link = nullptr;
    makecontext(&driver_context, driver_main, 0);
    driver_running = true;
    switch_to_driver();
}

void yield() { switch_to_frontend(false); }

void resume() { switch_to_driver(); }

void release() {}

#endif

bool running() { return driver_running; }

} // namespace libretro_machine::driver_stack

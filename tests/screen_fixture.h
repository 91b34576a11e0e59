// A work image of the effect's own for tests that compose frames.
#pragma once

#include <cstdint>

#include "effect/effect.h"

struct WorkImage {
    std::uint8_t bytes[effect::SCREEN_BYTES] = {};
    WorkImage() { effect::work_buffer = bytes; }
    ~WorkImage() { effect::work_buffer = nullptr; }
};

#include "effect/effect.h"

namespace effect {

float advance_time(float effect_time) {
    return static_cast<float>(static_cast<double>(effect_time) + TIME_STEP);
}

float time_after_frames(std::uint64_t frames) {
    float effect_time = 0.0f;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float next = advance_time(effect_time);
        if (next == effect_time) {
            break; // the step rounds away: time stands still from here on
        }
        effect_time = next;
    }
    return effect_time;
}

} // namespace effect

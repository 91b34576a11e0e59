// The literal frames of the effect, and those frames through the platform
// scaler at a chosen size as grey levels: what the capture's scaled
// pictures must hold.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

// The literal frame after `frames` driver steps, in palette indices.
std::vector<std::uint8_t> indices_after(std::uint64_t frames);

// That frame scaled to w x h with the grey ramp, as grey levels.
std::vector<std::uint8_t> scaled_after(std::uint64_t frames, int w, int h);

} // namespace reference

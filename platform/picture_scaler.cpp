#include "platform/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/video.h"

namespace platform::picture {

namespace {

// Blends two pixels byte by byte, whatever the channel order.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t inverse = TAP_WEIGHT_ONE - weight;
    const std::uint32_t even = ((a & 0x00FF00FFu) * inverse + (b & 0x00FF00FFu) * weight) >> 8;
    const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * inverse + (b >> 8 & 0x00FF00FFu) * weight);
    return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

void scale_row(const std::uint8_t* source, const std::uint32_t* lookup, const Tap* taps, int w,
               std::uint32_t* out) {
    for (int x = 0; x < w; ++x) {
        const Tap tap = taps[x];
        const std::uint32_t left = lookup[source[tap.first]];
        out[x] = tap.weight == 0 ? left : blend(left, lookup[source[tap.first + 1]], tap.weight);
    }
}

} // namespace

void build_taps(Tap* taps, int output_size, int source_size, int factor) {
    const int enlarged = source_size * factor;
    const double step = static_cast<double>(enlarged) / output_size;
    for (int i = 0; i < output_size; ++i) {
        const double u = std::max(0.0, (i + 0.5) * step - 0.5); // in enlarged pixels
        int left = static_cast<int>(u);
        int weight = static_cast<int>(std::lround((u - left) * TAP_WEIGHT_ONE));
        if (weight == TAP_WEIGHT_ONE) {
            ++left;
            weight = 0;
        }
        const int right = std::min(left + 1, enlarged - 1);
        const int first = std::min(left, enlarged - 1) / factor;
        // Inside an enlarged block both samples are the same source pixel.
        taps[i] = Tap{static_cast<std::uint16_t>(first),
                      static_cast<std::uint16_t>(right / factor == first ? 0 : weight)};
    }
}

void scale_picture(const std::uint8_t* indices, const std::uint32_t* lookup, const Tap* x_taps,
                   int w, const Tap* y_taps, int h, std::uint32_t* out, int pitch,
                   std::uint32_t* row_cache) {
    // Each source row is scaled across once, into the slot of its parity.
    int cached[2] = {-1, -1};
    auto scaled_row = [&](int source_row) {
        std::uint32_t* slot = row_cache + (source_row & 1) * w;
        if (cached[source_row & 1] != source_row) {
            scale_row(indices + source_row * platform::SCREEN_WIDTH, lookup, x_taps, w, slot);
            cached[source_row & 1] = source_row;
        }
        return slot;
    };
    for (int y = 0; y < h; ++y) {
        const Tap tap = y_taps[y];
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
        const std::uint32_t* upper = scaled_row(tap.first);
        if (tap.weight == 0) {
            std::memcpy(row, upper, static_cast<std::size_t>(w) * 4);
            continue;
        }
        const std::uint32_t* lower = scaled_row(tap.first + 1);
        for (int x = 0; x < w; ++x) {
            row[x] = blend(upper[x], lower[x], tap.weight);
        }
    }
}

} // namespace platform::picture

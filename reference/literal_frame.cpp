/*
 * Builds a 320 x 200 frame of palette indices by two routes that must agree: compose_frame draws a
 * work image and copies it from a scrolled start, while frame_byte maps a single byte back to its
 * tile. Both rest on scroll, phase_of and pattern_byte, but each has its own tile size and border
 * test, which must change together.
 */
#include "reference/literal_frame.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace reference {

namespace {

constexpr int WIDTH = 320;
constexpr int BYTES = 64000;

// Time 1.5 gives 450: one row and 130 columns in. A negative time would keep its sign through %
// and index before the image.
long long scroll(float effect_time) {
    return static_cast<long long>(static_cast<double>(effect_time) * 300.0f) % BYTES;
}

} // namespace

Phase phase_of(float effect_time) {
    return static_cast<int>(effect_time) % 1400 <= 700 ? Phase::quotient : Phase::product;
}

std::uint8_t pattern_byte(Phase phase, float effect_time, int k, int l) {
    const double t = effect_time;
    double v = 0.0;
    if (phase == Phase::quotient) {
        v = std::cos(t / (k * static_cast<double>(0.05f))) *
            std::sin(t / (l * static_cast<double>(0.05f)));
    } else {
        v = std::cos(k * t * 0.05) * std::sin(t * l * 0.05);
    }
    // Truncated toward zero, then wrapped to a byte: v = -0.5 gives -127, stored as 129.
    return static_cast<std::uint8_t>(static_cast<int>(255.0 * v));
}

void render_tiles(std::uint8_t* image, float effect_time) {
    const Phase phase = phase_of(effect_time);
    for (int x0 = 0; x0 < WIDTH; x0 += 80) {
        for (int k = 0; k < 80; ++k) {
            for (int l = 0; l < 50; ++l) {
                // The 0 is only a placeholder, since the white border below covers column 0 and
                // row 0.
                const bool undefined = phase == Phase::quotient && (k == 0 || l == 0);
                image[l * WIDTH + x0 + k] = undefined ? 0 : pattern_byte(phase, effect_time, k, l);
            }
        }
        for (int k = 0; k < 80; ++k) {
            for (int l : {0, 1, 48, 49}) {
                image[l * WIDTH + x0 + k] = 255;
            }
        }
        for (int l = 0; l < 50; ++l) {
            for (int k : {0, 1, 78, 79}) {
                image[l * WIDTH + x0 + k] = 255;
            }
        }
    }
    // The order matters: rows 0 to 49 fill 50 to 99, then those 100 rows fill the rest.
    std::memcpy(image + 16000, image, 16000);
    std::memcpy(image + 32000, image, 32000);
}

int displayed_grey(int index) {
    // Index 128 gives level 31, shown as 124 | 1 = 125.
    const int level = 63 * index / 255;
    return (level << 2) | (level >> 4);
}

void compose_frame(std::uint8_t* image, std::uint8_t* frame, float effect_time) {
    render_tiles(image, effect_time);
    const long long pos = scroll(effect_time);
    for (int j = 0; j < BYTES; ++j) {
        frame[j] = image[(j + pos) % BYTES];
    }
}

std::uint8_t frame_byte(float effect_time, int j) {
    const long long p = (j + scroll(effect_time)) % BYTES;
    // An 80 x 50 tile under each of the 4 x 4 places, framed two pixels wide.
    const int k = static_cast<int>(p % WIDTH) % 80;
    const int l = static_cast<int>(p / WIDTH) % 50;
    if (k < 2 || k > 77 || l < 2 || l > 47) {
        return 255;
    }
    return pattern_byte(phase_of(effect_time), effect_time, k, l);
}

} // namespace reference

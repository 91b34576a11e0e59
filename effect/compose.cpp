#include <cmath>
#include <cstring>

#include "effect/effect.h"

namespace effect {

std::uint8_t* work_buffer = nullptr;

namespace {

constexpr int BAND_BYTES = TILE_HEIGHT * SCREEN_WIDTH;
constexpr int INTERIOR_FIRST = TILE_BORDER;
constexpr int INTERIOR_END_X = TILE_WIDTH - TILE_BORDER;
constexpr int INTERIOR_END_Y = TILE_HEIGHT - TILE_BORDER;

bool in_quotient_phase(float effect_time) {
    return static_cast<int>(effect_time) % PHASE_PERIOD <= PHASE_SPLIT;
}

// The pattern value is cos(f(k)) * sin(g(l)): one factor per tile column and
// one per tile row, so each cosine and sine is needed once a frame. Only the
// interior is computed; the frame covers k or l of 0, where the quotient
// phase would divide by zero.
void compute_factors(float effect_time, double* column_factor, double* row_factor) {
    const double t = effect_time;
    if (in_quotient_phase(effect_time)) {
        const double scale = QUOTIENT_SCALE; // the single-precision 0.05
        for (int k = INTERIOR_FIRST; k < INTERIOR_END_X; ++k) {
            column_factor[k] = std::cos(t / (k * scale));
        }
        for (int l = INTERIOR_FIRST; l < INTERIOR_END_Y; ++l) {
            row_factor[l] = std::sin(t / (l * scale));
        }
    } else {
        for (int k = INTERIOR_FIRST; k < INTERIOR_END_X; ++k) {
            column_factor[k] = std::cos(k * t * PRODUCT_SCALE);
        }
        for (int l = INTERIOR_FIRST; l < INTERIOR_END_Y; ++l) {
            row_factor[l] = std::sin(t * l * PRODUCT_SCALE);
        }
    }
}

// trunc(255 * v) as a byte: the low eight bits in two's complement, so a
// negative level wraps (-1 gives 255).
std::uint8_t pattern_byte(double column_factor, double row_factor) {
    const int level = static_cast<int>(COLOR_SCALE * (column_factor * row_factor));
    return static_cast<std::uint8_t>(level);
}

void draw_pattern_row(std::uint8_t* row, const double* column_factor, double row_factor) {
    row[0] = row[1] = FRAME_COLOR;
    for (int k = INTERIOR_FIRST; k < INTERIOR_END_X; ++k) {
        row[k] = pattern_byte(column_factor[k], row_factor);
    }
    row[TILE_WIDTH - 2] = row[TILE_WIDTH - 1] = FRAME_COLOR;
    // The four tiles of a band are the same.
    std::memcpy(row + TILE_WIDTH, row, TILE_WIDTH);
    std::memcpy(row + 2 * TILE_WIDTH, row, 2 * TILE_WIDTH);
}

} // namespace

void render_tiles(float effect_time) {
    double column_factor[TILE_WIDTH];
    double row_factor[TILE_HEIGHT];
    compute_factors(effect_time, column_factor, row_factor);

    std::uint8_t* band = work_buffer;
    std::memset(band, FRAME_COLOR, INTERIOR_FIRST * SCREEN_WIDTH);
    for (int l = INTERIOR_FIRST; l < INTERIOR_END_Y; ++l) {
        draw_pattern_row(band + l * SCREEN_WIDTH, column_factor, row_factor[l]);
    }
    std::memset(band + INTERIOR_END_Y * SCREEN_WIDTH, FRAME_COLOR,
                (TILE_HEIGHT - INTERIOR_END_Y) * SCREEN_WIDTH);

    // Rows 0-49 to 50-99, then rows 0-99 to 100-199.
    std::memcpy(work_buffer + BAND_BYTES, work_buffer, BAND_BYTES);
    std::memcpy(work_buffer + 2 * BAND_BYTES, work_buffer, 2 * BAND_BYTES);
}

int scroll_offset(float effect_time) {
    // Truncate toward zero: the original conversion.
    const auto bytes = static_cast<long long>(static_cast<double>(effect_time) * SCROLL_RATE);
    return static_cast<int>(bytes % SCREEN_BYTES);
}

void compose_frame(std::uint8_t* frame, float effect_time) {
    render_tiles(effect_time);
    const int pos = scroll_offset(effect_time);
    std::memcpy(frame, work_buffer + pos, static_cast<std::size_t>(SCREEN_BYTES - pos));
    std::memcpy(frame + (SCREEN_BYTES - pos), work_buffer, static_cast<std::size_t>(pos));
}

} // namespace effect

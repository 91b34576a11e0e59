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

// The pattern value is cos(f(k)) * sin(f(l)): one factor per tile column and
// one per tile row, so each cosine and sine is needed once a frame. Only the
// interior is computed; the frame covers k or l of 0, where the quotient
// phase would divide by zero. Columns and rows share the same argument for
// the same index, so up to the last interior row both come from one
// argument, which the compiler turns into a single sine-and-cosine call.
double pattern_argument(bool quotient, double t, int m) {
    if (quotient) {
        return t / (m * static_cast<double>(QUOTIENT_SCALE)); // the single-precision 0.05
    }
    return m * t * PRODUCT_SCALE; // k * t * 0.05 and t * l * 0.05 agree: k * t == t * k
}

void compute_factors(float effect_time, double* column_factor, double* row_factor) {
    const double t = effect_time;
    const bool quotient = in_quotient_phase(effect_time);
    int m = INTERIOR_FIRST;
    for (; m < INTERIOR_END_Y; ++m) {
        const double x = pattern_argument(quotient, t, m);
        column_factor[m] = std::cos(x);
        row_factor[m] = std::sin(x);
    }
    for (; m < INTERIOR_END_X; ++m) {
        column_factor[m] = std::cos(pattern_argument(quotient, t, m));
    }
}

// trunc(255 * v) as a byte: the low eight bits in two's complement, so a
// negative level wraps (-1 gives 255).
std::uint8_t pattern_byte(double column_factor, double row_factor) {
    const int level = static_cast<int>(COLOR_SCALE * (column_factor * row_factor));
    return static_cast<std::uint8_t>(level);
}

// The first tile of one row of the band. All 80 columns are computed, the
// frame columns from a factor of 0, so the loop runs in whole vectors; the
// frame is drawn over them.
void draw_pattern_row(std::uint8_t* row, const double* column_factor, double row_factor) {
    for (int k = 0; k < TILE_WIDTH; ++k) {
        row[k] = pattern_byte(column_factor[k], row_factor);
    }
    row[0] = row[1] = FRAME_COLOR;
    row[TILE_WIDTH - 2] = row[TILE_WIDTH - 1] = FRAME_COLOR;
}

} // namespace

void render_tiles(float effect_time) {
    double column_factor[TILE_WIDTH] = {};
    double row_factor[TILE_HEIGHT];
    compute_factors(effect_time, column_factor, row_factor);

    std::uint8_t* band = work_buffer;
    std::memset(band, FRAME_COLOR, INTERIOR_FIRST * SCREEN_WIDTH);
    for (int l = INTERIOR_FIRST; l < INTERIOR_END_Y; ++l) {
        draw_pattern_row(band + l * SCREEN_WIDTH, column_factor, row_factor[l]);
    }
    // The four tiles of a band are the same. Copied in a pass of its own, once
    // the first tile's stores are done, so no load waits on one.
    for (int l = INTERIOR_FIRST; l < INTERIOR_END_Y; ++l) {
        std::uint8_t* row = band + l * SCREEN_WIDTH;
        std::memcpy(row + TILE_WIDTH, row, TILE_WIDTH);
        std::memcpy(row + 2 * TILE_WIDTH, row, 2 * TILE_WIDTH);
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

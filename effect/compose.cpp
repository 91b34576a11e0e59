#include <cmath>
#include <cstring>

#include "effect/effect.h"

namespace effect {

std::uint8_t* work_buffer = nullptr;

namespace {

// Where the toolchain can, the row loop is also built for AVX2 and the
// version chosen when the program loads. The same IEEE operations either way.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define ROW_CODE_VERSIONS __attribute__((target_clones("avx2", "default")))
#else
#define ROW_CODE_VERSIONS
#endif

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

// The frame columns of a tile row: OR-ing 0xFF draws FRAME_COLOR over the
// pattern, so the row is built in whole vectors with no byte stored twice.
// clang-format off
constexpr std::uint8_t FRAME_COLUMN_MASK[TILE_WIDTH] = {
    0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
// clang-format on
static_assert(FRAME_COLOR == 0xFF && TILE_BORDER == 2);

// One row of the band: the tile's row, all 80 columns (the frame columns
// from a factor of 0, then masked), stored to the four tiles, which are the
// same.
ROW_CODE_VERSIONS
void draw_pattern_row(std::uint8_t* row, const double* column_factor, double row_factor) {
    alignas(16) std::uint8_t tile_row[TILE_WIDTH];
    for (int k = 0; k < TILE_WIDTH; ++k) {
        tile_row[k] = pattern_byte(column_factor[k], row_factor) | FRAME_COLUMN_MASK[k];
    }
    for (int x0 = 0; x0 < SCREEN_WIDTH; x0 += TILE_WIDTH) {
        std::memcpy(row + x0, tile_row, TILE_WIDTH);
    }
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
    std::memset(band + INTERIOR_END_Y * SCREEN_WIDTH, FRAME_COLOR,
                (TILE_HEIGHT - INTERIOR_END_Y) * SCREEN_WIDTH);

    // Rows 0-49 to 50-99, then rows 0-99 to 100-199.
    std::memcpy(work_buffer + BAND_BYTES, work_buffer, BAND_BYTES);
    std::memcpy(work_buffer + 2 * BAND_BYTES, work_buffer, 2 * BAND_BYTES);
}

int scroll_offset(float effect_time) {
    // Truncate toward zero: the scroll position never rounds up.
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

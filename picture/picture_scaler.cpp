#include "picture/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "machine/video.h"
#include "picture/scaler_kernels.h"

namespace platform::picture {

namespace {

using kernels::Blend;
using kernels::Span;

// Along a row there is at most one stretch for each source pixel, and
// between each two the pixels whose centres fall within one enlarged pixel
// of the edge: one where the enlargement is at least as wide as the row,
// two where the row is wider (past MAX_SCALED_SIZE over a whole factor,
// 8001 to 8192 pixels: the largest factor, 25, enlarges to 8000).
constexpr int MAX_SPANS = 3 * platform::SCREEN_WIDTH;

// The row's taps as spans: neighbours that take the same source pixel
// alone joined into one stretch, each pixel that blends a span of its own.
int spans_of(const Tap* taps, int w, Span* spans) {
    int n = 0;
    for (int x = 0; x < w; ++x) {
        const Tap tap = taps[x];
        if (tap.weight == 0 && n > 0 && spans[n - 1].weight == 0 &&
            spans[n - 1].first == tap.first) {
            ++spans[n - 1].count;
        } else {
            spans[n++] = Span{tap.first, tap.weight, 1};
        }
    }
    return n;
}

// The pixels that blend across, in the order of the row. Each is a span of
// its own: no more of them than spans.
int blends_of(const Tap* taps, int w, Blend* blends) {
    int count = 0;
    for (int x = 0; x < w; ++x) {
        if (taps[x].weight != 0) {
            blends[count++] = Blend{static_cast<std::uint16_t>(x), taps[x].first, taps[x].weight};
        }
    }
    return count;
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

// Each output row is built once into `row_cache` for each run of rows with
// the same tap down, and written for every row of the run. Building it: the
// colours of its source row, one look-up each (or the blend of two rows'
// colours, rounded to the nearest level, where the row blends two source
// rows); every pixel given the colour of its source pixel, a span at a time
// where no pixel blends across (the spans are long) and a pixel at a time
// where some do (they are short); then the pixels that blend across as the
// blend of two such colours, taken before rounding where the row blends down
// too, so that such a pixel rounds only once.
void scale_picture(const std::uint8_t* indices, const std::uint32_t* lookup, const Tap* x_taps,
                   int w, const Tap* y_taps, int h, std::uint32_t* out, int pitch,
                   std::uint32_t* row_cache) {
    Span spans[MAX_SPANS];
    const int n = spans_of(x_taps, w, spans);
    Blend blends[MAX_SPANS];
    const int count = blends_of(x_taps, w, blends);

    std::uint32_t colors[platform::SCREEN_WIDTH];
    std::uint32_t unrounded[4 * platform::SCREEN_WIDTH];
    bool any_built = false;
    Tap built{0, 0};
    for (int y = 0; y < h; ++y) {
        const Tap tap = y_taps[y];
        if (!any_built || tap.first != built.first || tap.weight != built.weight) {
            kernels::colors_of_row(indices + tap.first * platform::SCREEN_WIDTH, lookup, tap.weight,
                                   count > 0 ? unrounded : nullptr, colors);
            if (count == 0) {
                kernels::fill_spans(spans, n, colors, row_cache);
            } else {
                kernels::take_colors(colors, x_taps, w, row_cache);
            }
            if (tap.weight == 0) {
                kernels::blend_across(colors, blends, count, row_cache);
            } else {
                kernels::blend_across_unrounded(unrounded, blends, count, row_cache);
            }
            built = tap;
            any_built = true;
        }
        kernels::write_row(out + static_cast<std::ptrdiff_t>(y) * pitch, row_cache, w);
    }
    kernels::finish_picture();
}

} // namespace platform::picture

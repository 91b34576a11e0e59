#include "platform/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video.h"

namespace platform::picture {

namespace {

// The weights are TAP_WEIGHT_ONE = 1 << WEIGHT_BITS.
constexpr int WEIGHT_BITS = 12;
static_assert(TAP_WEIGHT_ONE == 1 << WEIGHT_BITS);

// A pixel's four channels, whatever their order, each in a 32-bit lane
// (channels 0 and 2 in `even`, 1 and 3 in `odd`), kept in fractions of a
// level: a channel times TAP_WEIGHT_ONE after one blend, times its square
// after two. 255 levels times the square is under 2^32, so no lane carries
// into the next, and a pixel that blends along both axes is rounded once,
// at the end.
struct Wide {
    std::uint64_t even;
    std::uint64_t odd;
};

Wide widened(std::uint32_t pixel) {
    return Wide{(pixel & 0xFFu) | static_cast<std::uint64_t>(pixel >> 16 & 0xFFu) << 32,
                (pixel >> 8 & 0xFFu) | static_cast<std::uint64_t>(pixel >> 24) << 32};
}

// a and b weighed `TAP_WEIGHT_ONE - weight` to `weight`, as a plus weight
// times the step to b (the lanes hold the result alone, whatever they held
// on the way): the fractions of a level grow by WEIGHT_BITS.
Wide mixed(const Wide& a, const Wide& b, std::uint32_t weight) {
    return Wide{(a.even << WEIGHT_BITS) + (b.even - a.even) * weight,
                (a.odd << WEIGHT_BITS) + (b.odd - a.odd) * weight};
}

// Back to a pixel of whole levels, each channel rounded to the nearest
// (`bits`: how many bits of fraction the lanes hold).
std::uint32_t rounded(const Wide& value, int bits) {
    const std::uint64_t half = (std::uint64_t{1} << 32 | 1u) << (bits - 1);
    constexpr std::uint64_t LEVELS = std::uint64_t{0xFF} << 32 | 0xFFu;
    const std::uint64_t even = (value.even + half) >> bits & LEVELS;
    const std::uint64_t odd = (value.odd + half) >> bits & LEVELS;
    return static_cast<std::uint32_t>(even | even >> 16 | odd << 8 | odd >> 8);
}

// A stretch of a row: `count` pixels that all show source pixel `first`, or
// one pixel that blends `first` with `first + 1` by `weight`. Along a row
// there is at most one stretch for each source pixel and one blend between
// each two, whatever the width.
struct Span {
    int first;
    int weight;
    int count;
};
constexpr int MAX_SPANS = 2 * platform::SCREEN_WIDTH;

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

// The row written into the picture past the caches: the picture is
// written once a frame and read by someone else (the display server, an
// encoder), so its lines are not fetched first only to be overwritten.
void write_row(std::uint32_t* out, const std::uint32_t* row, int w) {
#if defined(__SSE2__)
    int x = 0;
    for (; x < w && (reinterpret_cast<std::uintptr_t>(out + x) & 15) != 0; ++x) {
        out[x] = row[x];
    }
    for (; x + 4 <= w; x += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    }
    for (; x < w; ++x) {
        out[x] = row[x];
    }
#else
    std::memcpy(out, row, static_cast<std::size_t>(w) * 4);
#endif
}

// A whole factor across (every x tap takes one source pixel): each output
// row is built from the colours of its source pixels, one look-up each (or
// one blend of two rows' colours each, where the row blends two source
// rows), every colour written again for its block; the row is built once
// and written for each output row that shows the same.
void scale_whole_across(const std::uint8_t* indices, const std::uint32_t* lookup,
                        const Span* spans, int n, int w, const Tap* y_taps, int h,
                        std::uint32_t* out, int pitch, std::uint32_t* row) {
    std::uint32_t colors[platform::SCREEN_WIDTH];
    bool any_built = false;
    Tap built{0, 0};
    for (int y = 0; y < h; ++y) {
        const Tap tap = y_taps[y];
        if (!any_built || tap.first != built.first || tap.weight != built.weight) {
            const std::uint8_t* source = indices + tap.first * platform::SCREEN_WIDTH;
            if (tap.weight == 0) {
                for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
                    colors[i] = lookup[source[i]];
                }
            } else {
                for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
                    colors[i] = rounded(mixed(widened(lookup[source[i]]),
                                              widened(lookup[source[i + platform::SCREEN_WIDTH]]),
                                              tap.weight),
                                        WEIGHT_BITS);
                }
            }
            std::uint32_t* end = row;
            for (int s = 0; s < n; ++s) {
                end = std::fill_n(end, spans[s].count, colors[spans[s].first]);
            }
            built = tap;
            any_built = true;
        }
        write_row(out + static_cast<std::ptrdiff_t>(y) * pitch, row, w);
    }
}

// A pixel that blends across: at `x`, source pixels `first` and `first + 1`.
struct Blend {
    std::uint16_t x;
    std::uint16_t first;
    std::uint32_t weight;
};

// Each pixel of `row` that blends across as the blend of two colours that
// hold `BITS` bits of fraction.
template <int BITS>
void blend_across(const Wide* colors, const Blend* blends, int count, std::uint32_t* row) {
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        row[b.x] = rounded(mixed(colors[b.first], colors[b.first + 1], b.weight), BITS);
    }
}

// Blended across too: each output row is built once, first every pixel as
// the colour of its tap's source pixel (the blend of two rows' colours where
// the row blends two source rows), then the pixels that blend across as the
// blend of two such colours, taken before rounding so that a pixel that
// blends both ways rounds only once.
void scale_blended_across(const std::uint8_t* indices, const std::uint32_t* lookup,
                          const Tap* x_taps, int w, const Blend* blends, int count,
                          const Tap* y_taps, int h, std::uint32_t* out, int pitch,
                          std::uint32_t* row) {
    std::uint32_t colors[platform::SCREEN_WIDTH];
    Wide unrounded[platform::SCREEN_WIDTH];
    bool any_built = false;
    Tap built{0, 0};
    for (int y = 0; y < h; ++y) {
        const Tap tap = y_taps[y];
        if (!any_built || tap.first != built.first || tap.weight != built.weight) {
            const std::uint8_t* source = indices + tap.first * platform::SCREEN_WIDTH;
            if (tap.weight == 0) {
                for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
                    colors[i] = lookup[source[i]];
                    unrounded[i] = widened(colors[i]);
                }
            } else {
                for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
                    unrounded[i] = mixed(widened(lookup[source[i]]),
                                         widened(lookup[source[i + platform::SCREEN_WIDTH]]),
                                         tap.weight);
                    colors[i] = rounded(unrounded[i], WEIGHT_BITS);
                }
            }
            for (int x = 0; x < w; ++x) {
                row[x] = colors[x_taps[x].first];
            }
            if (tap.weight == 0) {
                blend_across<WEIGHT_BITS>(unrounded, blends, count, row);
            } else {
                blend_across<2 * WEIGHT_BITS>(unrounded, blends, count, row);
            }
            built = tap;
            any_built = true;
        }
        write_row(out + static_cast<std::ptrdiff_t>(y) * pitch, row, w);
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
    Span spans[MAX_SPANS];
    const int n = spans_of(x_taps, w, spans);
    if (std::all_of(spans, spans + n, [](const Span& span) { return span.weight == 0; })) {
        scale_whole_across(indices, lookup, spans, n, w, y_taps, h, out, pitch, row_cache);
    } else {
        // At most one pixel blends across each edge between source pixels.
        Blend blends[MAX_SPANS];
        int count = 0;
        for (int x = 0; x < w; ++x) {
            if (x_taps[x].weight != 0) {
                blends[count++] = Blend{static_cast<std::uint16_t>(x), x_taps[x].first,
                                        x_taps[x].weight};
            }
        }
        scale_blended_across(indices, lookup, x_taps, w, blends, count, y_taps, h, out, pitch,
                             row_cache);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the picture is whole in memory before anyone is told of it
#endif
}

} // namespace platform::picture

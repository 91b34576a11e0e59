#include "picture/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "machine/video.h"

namespace platform::picture {

namespace {

// The weights are TAP_WEIGHT_ONE = 1 << WEIGHT_BITS.
constexpr int WEIGHT_BITS = 12;
static_assert(TAP_WEIGHT_ONE == 1 << WEIGHT_BITS);

// A level weighed against the next as `a` plus weight times the step to
// `b`: a (TAP_WEIGHT_ONE - weight) + b weight, with WEIGHT_BITS more bits of
// fraction than `a` and `b` hold. The step may be negative; the result
// alone must fit (255 levels times TAP_WEIGHT_ONE squared is under 2^32, so
// two blends of whole levels do), and unsigned arithmetic keeps it exact.
[[maybe_unused]] std::uint32_t mixed(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    return (a << WEIGHT_BITS) + (b - a) * weight;
}

// A level with `BITS` bits of fraction rounded to the nearest whole one.
template <int BITS> unsigned char rounded(std::uint32_t value) {
    return static_cast<unsigned char>((value + (1u << (BITS - 1))) >> BITS);
}

// The channels of a row that blends two source rows (`upper` and `lower`,
// a colour for each source pixel) by `weight`: each channel, byte by byte
// whatever the channels' order, rounded to the nearest level in `colors`,
// and where `unrounded` is given, kept there with WEIGHT_BITS bits of
// fraction (four to a pixel).
void blend_rows(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t weight,
                std::uint32_t* unrounded, std::uint32_t* colors) {
#if defined(__SSE2__)
    // Two pixels at a time, their channels paired with the next row's and
    // each pair weighed by one multiply-add.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (WEIGHT_BITS - 1));
    const __m128i weights =
        _mm_set1_epi32(static_cast<int>(weight << 16 | (TAP_WEIGHT_ONE - weight)));
    for (int i = 0; i < platform::SCREEN_WIDTH; i += 2) {
        const __m128i paired =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + i)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + i)));
        const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi8(paired, zero), weights);
        const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi8(paired, zero), weights);
        if (unrounded != nullptr) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(unrounded + 4 * i), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(unrounded + 4 * i + 4), second);
        }
        const __m128i levels =
            _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(first, half), WEIGHT_BITS),
                            _mm_srli_epi32(_mm_add_epi32(second, half), WEIGHT_BITS));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(colors + i), _mm_packus_epi16(levels, zero));
    }
#else
    const auto* a = reinterpret_cast<const unsigned char*>(upper);
    const auto* b = reinterpret_cast<const unsigned char*>(lower);
    auto* c = reinterpret_cast<unsigned char*>(colors);
    for (int j = 0; j < 4 * platform::SCREEN_WIDTH; ++j) {
        const std::uint32_t mix = mixed(a[j], b[j], weight);
        if (unrounded != nullptr) {
            unrounded[j] = mix;
        }
        c[j] = rounded<WEIGHT_BITS>(mix);
    }
#endif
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

// `count` copies of `value` from `out` on; returns the end.
std::uint32_t* fill(std::uint32_t* out, int count, std::uint32_t value) {
#if defined(__SSE2__)
    if (count >= 4) {
        // Four pixels a store, the last store overlapping the one before.
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        for (int x = 0; x + 4 < count; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), four);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4), four);
        return out + count;
    }
#endif
    return std::fill_n(out, count, value);
}

// The row written into the picture past the caches: the picture is
// written once a frame and read by someone else (the display server, an
// encoder), so its lines are not fetched first only to be overwritten.
// Streaming stores of 16 bytes (SSE2, on every x86-64) or, where the
// processor has them, 32 (AVX: with fewer, wider stores the picture is
// written at about the cost of a memset of it).
#if defined(__SSE2__)
// The pixels of a row before its first `bytes` boundary, written plainly.
int head_of(const std::uint32_t* out, int w, int bytes) {
    const auto misalignment = static_cast<int>(reinterpret_cast<std::uintptr_t>(out) % bytes);
    return std::min(w, misalignment == 0 ? 0 : (bytes - misalignment) / 4);
}

__attribute__((target("avx"))) void write_row_avx(std::uint32_t* out, const std::uint32_t* row,
                                                  int w) {
    const int head = head_of(out, w, 32);
    std::memcpy(out, row, static_cast<std::size_t>(head) * 4);
    int x = head;
    for (; x + 8 <= w; x += 8) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)));
    }
    std::memcpy(out + x, row + x, static_cast<std::size_t>(w - x) * 4);
}

void write_row_sse2(std::uint32_t* out, const std::uint32_t* row, int w) {
    const int head = head_of(out, w, 16);
    std::memcpy(out, row, static_cast<std::size_t>(head) * 4);
    int x = head;
    for (; x + 4 <= w; x += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    }
    std::memcpy(out + x, row + x, static_cast<std::size_t>(w - x) * 4);
}

bool has_avx() {
    static const bool avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    return avx;
}
#endif

void write_row(std::uint32_t* out, const std::uint32_t* row, int w) {
#if defined(__SSE2__)
    if (has_avx()) {
        write_row_avx(out, row, w);
    } else {
        write_row_sse2(out, row, w);
    }
#else
    std::memcpy(out, row, static_cast<std::size_t>(w) * 4);
#endif
}

// A whole factor across (every x tap takes one source pixel): each output
// row is built from the colours of its source pixels, one look-up each (or
// one blend of two rows' colours each, rounded to the nearest level, where
// the row blends two source rows), every colour written again for its
// block; the row is built once and written for each output row that shows
// the same.
void scale_whole_across(const std::uint8_t* indices, const std::uint32_t* lookup, const Span* spans,
                        int n, int w, const Tap* y_taps, int h, std::uint32_t* out, int pitch,
                        std::uint32_t* row) {
    std::uint32_t colors[platform::SCREEN_WIDTH];
    std::uint32_t lower[platform::SCREEN_WIDTH];
    std::uint32_t upper[platform::SCREEN_WIDTH];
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
                    upper[i] = lookup[source[i]];
                    lower[i] = lookup[source[i + platform::SCREEN_WIDTH]];
                }
                blend_rows(upper, lower, tap.weight, nullptr, colors);
            }
            std::uint32_t* end = row;
            for (int s = 0; s < n; ++s) {
                end = fill(end, spans[s].count, colors[spans[s].first]);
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

// Each pixel of `row` that blends across, channel by channel, from the
// channels of the source pixels (`levels`, four to a pixel, with `BITS`
// bits of fraction less WEIGHT_BITS), rounded to the nearest level.
template <int BITS, typename Level>
void blend_across(const Level* levels, const Blend* blends, int count, std::uint32_t* row) {
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        const Level* left = levels + 4 * b.first;
        auto* pixel = reinterpret_cast<unsigned char*>(row + b.x);
        for (int c = 0; c < 4; ++c) {
            pixel[c] = rounded<BITS>(mixed(left[c], left[c + 4], b.weight));
        }
    }
}

#if defined(__SSE2__)
// The same, the four channels at once: the two pixels' levels paired
// channel by channel and each pair weighed by one multiply-add.
template <>
void blend_across<WEIGHT_BITS>(const unsigned char* levels, const Blend* blends, int count,
                               std::uint32_t* row) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (WEIGHT_BITS - 1));
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        const __m128i two = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels + 4 * b.first)), zero);
        const __m128i paired = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        const __m128i weights =
            _mm_set1_epi32(static_cast<int>(b.weight << 16 | (TAP_WEIGHT_ONE - b.weight)));
        __m128i mix =
            _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(paired, weights), half), WEIGHT_BITS);
        mix = _mm_packus_epi16(_mm_packs_epi32(mix, mix), zero);
        const int pixel = _mm_cvtsi128_si32(mix);
        std::memcpy(row + b.x, &pixel, sizeof pixel);
    }
}

// And from levels with fractions: each channel's step to the next pixel
// times the weight, two channels to a multiply.
template <>
void blend_across<2 * WEIGHT_BITS>(const std::uint32_t* levels, const Blend* blends, int count,
                                   std::uint32_t* row) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (2 * WEIGHT_BITS - 1));
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        const std::uint32_t* left = levels + 4 * b.first;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
        const __m128i step =
            _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 4)), a);
        const __m128i weight = _mm_set1_epi32(static_cast<int>(b.weight));
        const __m128i even = _mm_mul_epu32(step, weight);                    // channels 0, 2
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(step, 32), weight); // channels 1, 3
        const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        __m128i mix = _mm_add_epi32(_mm_slli_epi32(a, WEIGHT_BITS), product);
        mix = _mm_srli_epi32(_mm_add_epi32(mix, half), 2 * WEIGHT_BITS);
        mix = _mm_packus_epi16(_mm_packs_epi32(mix, mix), zero);
        const int pixel = _mm_cvtsi128_si32(mix);
        std::memcpy(row + b.x, &pixel, sizeof pixel);
    }
}
#endif

// Each pixel of `row` as the colour of its tap's source pixel. One by one:
// in vectors the look-ups become single-element moves that cost more than
// they save.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void take_colors(const std::uint32_t* colors, const Tap* x_taps, int w, std::uint32_t* row) {
    for (int x = 0; x < w; ++x) {
        row[x] = colors[x_taps[x].first];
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
    std::uint32_t lower[platform::SCREEN_WIDTH];
    std::uint32_t upper[platform::SCREEN_WIDTH];
    std::uint32_t unrounded[4 * platform::SCREEN_WIDTH];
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
                    upper[i] = lookup[source[i]];
                    lower[i] = lookup[source[i + platform::SCREEN_WIDTH]];
                }
                blend_rows(upper, lower, tap.weight, unrounded, colors);
            }
            take_colors(colors, x_taps, w, row);
            if (tap.weight == 0) {
                blend_across<WEIGHT_BITS>(reinterpret_cast<const unsigned char*>(colors), blends,
                                          count, row);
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
        // Each pixel that blends across is a span of its own: no more of them than spans.
        Blend blends[MAX_SPANS];
        int count = 0;
        for (int x = 0; x < w; ++x) {
            if (x_taps[x].weight != 0) {
                blends[count++] =
                    Blend{static_cast<std::uint16_t>(x), x_taps[x].first, x_taps[x].weight};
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

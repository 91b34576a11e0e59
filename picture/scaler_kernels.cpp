#include "picture/scaler_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "machine/video.h"

namespace platform::picture::kernels {

namespace {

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

// Each pixel of `row` that blends across, channel by channel, from the
// channels of the source pixels (`levels`, four to a pixel, with `BITS`
// bits of fraction less WEIGHT_BITS), rounded to the nearest level.
template <int BITS, typename Level>
[[maybe_unused]] void blend_across_plain(const Level* levels, const Blend* blends, int count,
                                         std::uint32_t* row) {
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        const Level* left = levels + 4 * b.first;
        auto* pixel = reinterpret_cast<unsigned char*>(row + b.x);
        for (int c = 0; c < 4; ++c) {
            pixel[c] = rounded<BITS>(mixed(left[c], left[c + 4], b.weight));
        }
    }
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

// The colours of a row that blends two source rows (`upper` and `lower`)
// by `weight`, and where `unrounded` is given, their channels before
// rounding (see colors_of_row).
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

} // namespace

void colors_of_row(const std::uint8_t* source, const std::uint32_t* lookup, std::uint32_t weight,
                   std::uint32_t* unrounded, std::uint32_t* colors) {
    if (weight == 0) {
        for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
            colors[i] = lookup[source[i]];
        }
        return;
    }
    std::uint32_t upper[platform::SCREEN_WIDTH];
    std::uint32_t lower[platform::SCREEN_WIDTH];
    for (int i = 0; i < platform::SCREEN_WIDTH; ++i) {
        upper[i] = lookup[source[i]];
        lower[i] = lookup[source[i + platform::SCREEN_WIDTH]];
    }
    blend_rows(upper, lower, weight, unrounded, colors);
}

void fill_spans(const Span* spans, int n, const std::uint32_t* colors, std::uint32_t* row) {
    for (int s = 0; s < n; ++s) {
        const int count = spans[s].count;
        const std::uint32_t value = colors[spans[s].first];
#if defined(__SSE2__)
        if (count >= 4) {
            // Four pixels a store, the last store overlapping the one before.
            const __m128i four = _mm_set1_epi32(static_cast<int>(value));
            for (int x = 0; x + 4 < count; x += 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), four);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + count - 4), four);
            row += count;
            continue;
        }
#endif
        row = std::fill_n(row, count, value);
    }
}

// One by one: in vectors the look-ups become single-element moves that cost
// more than they save.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void take_colors(const std::uint32_t* colors, const Tap* taps, int w, std::uint32_t* row) {
    for (int x = 0; x < w; ++x) {
        row[x] = colors[taps[x].first];
    }
}

void blend_across(const std::uint32_t* colors, const Blend* blends, int count, std::uint32_t* row) {
    const auto* levels = reinterpret_cast<const unsigned char*>(colors);
#if defined(__SSE2__)
    // The four channels at once: the two pixels' levels paired channel by
    // channel and each pair weighed by one multiply-add.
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
#else
    blend_across_plain<WEIGHT_BITS>(levels, blends, count, row);
#endif
}

void blend_across_unrounded(const std::uint32_t* unrounded, const Blend* blends, int count,
                            std::uint32_t* row) {
#if defined(__SSE2__)
    // Each channel's step to the next pixel times the weight, two channels
    // to a multiply.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (2 * WEIGHT_BITS - 1));
    for (int k = 0; k < count; ++k) {
        const Blend b = blends[k];
        const std::uint32_t* left = unrounded + 4 * b.first;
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
#else
    blend_across_plain<2 * WEIGHT_BITS>(unrounded, blends, count, row);
#endif
}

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

void finish_picture() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace platform::picture::kernels

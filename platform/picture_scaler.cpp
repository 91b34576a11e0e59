#include "platform/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

void scale_row(const std::uint8_t* source, const std::uint32_t* lookup, const Tap* taps, int w,
               std::uint32_t* out) {
    for (int x = 0; x < w; ++x) {
        const Tap tap = taps[x];
        const std::uint32_t left = lookup[source[tap.first]];
        out[x] = tap.weight == 0 ? left : blend(left, lookup[source[tap.first + 1]], tap.weight);
    }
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
                    colors[i] = blend(lookup[source[i]], lookup[source[i + platform::SCREEN_WIDTH]],
                                      tap.weight);
                }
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

// Blended across too: each source row is scaled across once, pixel by
// pixel, into the slot of its parity in `row_cache` (2 * w pixels); an
// output row is such a row written out, or the blend of two.
void scale_blended_across(const std::uint8_t* indices, const std::uint32_t* lookup,
                          const Tap* x_taps, int w, const Tap* y_taps, int h, std::uint32_t* out,
                          int pitch, std::uint32_t* row_cache) {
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
            write_row(row, upper, w);
            continue;
        }
        const std::uint32_t* lower = scaled_row(tap.first + 1);
        for (int x = 0; x < w; ++x) {
            row[x] = blend(upper[x], lower[x], tap.weight);
        }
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
        scale_blended_across(indices, lookup, x_taps, w, y_taps, h, out, pitch, row_cache);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the picture is whole in memory before anyone is told of it
#endif
}

} // namespace platform::picture

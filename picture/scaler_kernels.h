// The row operations of the picture scaler, each over a whole row: the
// colours of a source row, two source rows blended, a row built from its
// spans, the pixels that blend across, and the row written into the
// picture. SSE2 (on every x86-64) and, for the writes, AVX where the
// processor has it; plain C++ elsewhere, to the same bytes.
#pragma once

#include <cstdint>

#include "picture/picture_scaler.h"

namespace platform::picture::kernels {

// The weights are TAP_WEIGHT_ONE = 1 << WEIGHT_BITS.
inline constexpr int WEIGHT_BITS = 12;
static_assert(TAP_WEIGHT_ONE == 1 << WEIGHT_BITS);

// A stretch of a row: `count` pixels that all show source pixel `first`, or
// one pixel that blends `first` with `first + 1` by `weight`.
struct Span {
    int first;
    int weight;
    int count;
};

// A pixel that blends across: at `x`, source pixels `first` and `first + 1`.
struct Blend {
    std::uint16_t x;
    std::uint16_t first;
    std::uint32_t weight;
};

// The colours of a source row (`source`, SCREEN_WIDTH indices): one
// look-up each where `weight` is 0; otherwise the blend of that row and the
// next by `weight`, each channel, byte by byte whatever the channels'
// order, rounded to the nearest level, and where `unrounded` is given, kept
// there with WEIGHT_BITS bits of fraction (four to a pixel).
void colors_of_row(const std::uint8_t* source, const std::uint32_t* lookup, std::uint32_t weight,
                   std::uint32_t* unrounded, std::uint32_t* colors);

// `row` from its `n` spans, each of `count` pixels of the colour of its
// source pixel `first` in `colors` (a span that blends takes that colour
// too, until blend_across writes it): a look-up a span, the fastest where
// the spans are long (a whole factor across).
void fill_spans(const Span* spans, int n, const std::uint32_t* colors, std::uint32_t* row);

// The `w` pixels of `row` each as the colour of its tap's source pixel in
// `colors`: a look-up a pixel, the fastest where the spans are short (a
// pixel that blends among every few).
void take_colors(const std::uint32_t* colors, const Tap* taps, int w, std::uint32_t* row);

// Each of the `count` pixels of `row` that blend across, from the colours
// of a source row: channel by channel, rounded to the nearest level.
void blend_across(const std::uint32_t* colors, const Blend* blends, int count, std::uint32_t* row);

// The same from a row that blends two source rows, from its channels before
// rounding (blend_rows' `unrounded`), so that a pixel that blends both ways
// rounds only once.
void blend_across_unrounded(const std::uint32_t* unrounded, const Blend* blends, int count,
                            std::uint32_t* row);

// The `w` pixels of `row` written into the picture at `out`, past the
// caches where the processor can.
void write_row(std::uint32_t* out, const std::uint32_t* row, int w);

// Every write_row of the picture in memory before anyone is told of it.
void finish_picture();

} // namespace platform::picture::kernels

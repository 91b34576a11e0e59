#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/headless/headless.h"
#include "capture/scaled/scaled_picture.h"
#include "display/display.h"
#include "picture/picture_geometry.h"
#include "picture/picture_scaler.h"
#include "reference/picture_model.h"
#include "tests/support/scaled_reference.h"

namespace {

using platform::picture::Tap;

// At an exact multiple every output pixel takes one source pixel: the
// whole-factor enlargement alone, nothing blended.
TEST(PictureScaler, ExactMultipleIsPureNearestNeighbour) {
    const struct {
        int output, source, factor;
    } axes[] = {{1600, 320, 5}, {1200, 200, 6}, {320, 320, 1}, {960, 320, 3}};
    for (const auto& a : axes) {
        std::vector<Tap> taps(static_cast<std::size_t>(a.output));
        platform::picture::build_taps(taps.data(), a.output, a.source, a.factor);
        for (int i = 0; i < a.output; ++i) {
            ASSERT_EQ(taps[i].weight, 0) << a.output << " from " << a.source << ", pixel " << i;
            ASSERT_EQ(taps[i].first, i / a.factor) << a.output << " from " << a.source;
        }
    }
}

// Between multiples, pixels at the edges of the enlarged blocks blend two
// neighbours; the others still take one.
TEST(PictureScaler, FittedSizeBlendsOnlyAtBlockEdges) {
    std::vector<Tap> taps(1440);
    platform::picture::build_taps(taps.data(), 1440, 320, 5);
    int blended = 0;
    for (const Tap& t : taps) {
        blended += t.weight != 0 ? 1 : 0;
    }
    EXPECT_GT(blended, 0);
    EXPECT_LT(blended, 1440 / 2);
}

// The picture modelled pixel by pixel from its taps, as a GPU samples the
// two stages: each channel of the four source pixels weighed by both taps'
// weights at once, rounded to the nearest level once at the end.
std::uint32_t model_pixel(const std::vector<std::uint8_t>& frame, const std::uint32_t* lookup,
                          Tap x, Tap y) {
    constexpr std::uint64_t ONE = platform::picture::TAP_WEIGHT_ONE;
    const int right = x.weight == 0 ? x.first : x.first + 1;
    const int below = y.weight == 0 ? y.first : y.first + 1;
    const std::uint32_t corners[4] = {
        lookup[frame[y.first * 320 + x.first]], lookup[frame[y.first * 320 + right]],
        lookup[frame[below * 320 + x.first]], lookup[frame[below * 320 + right]]};
    const std::uint64_t weights[4] = {(ONE - x.weight) * (ONE - y.weight),
                                      x.weight * (ONE - y.weight), (ONE - x.weight) * y.weight,
                                      std::uint64_t{x.weight} * y.weight};
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint64_t sum = ONE * ONE / 2;
        for (int k = 0; k < 4; ++k) {
            sum += (corners[k] >> shift & 0xFF) * weights[k];
        }
        result |= static_cast<std::uint32_t>(sum / (ONE * ONE)) << shift;
    }
    return result;
}

// Every pixel as the model has it, at whole factors in both directions, in
// one, and in neither, up to the widest row (MAX_SCALED_SIZE); into rows
// wider than the picture starting anywhere (as in a window surface, a
// capture frame with bars, or the icon's crop of a larger picture); nothing
// written outside the picture, and nothing past the row cache's w pixels.
TEST(PictureScaler, EveryPixelAsTheTwoStagesGiveIt) {
    const struct {
        int full_w, full_h, factor_x, factor_y; // the whole picture
        int left, top, w, h;                    // the part drawn
        int pad;                                // pixels beyond each row
    } cases[] = {
        {2880, 2160, 9, 11, 0, 0, 2880, 2160, 0},   // 3840 x 2160: whole across only
        {1600, 1200, 5, 6, 0, 0, 1600, 1200, 3},    // whole both ways
        {1440, 1080, 5, 6, 0, 0, 1440, 1080, 1},    // blended both ways
        {1024, 768, 4, 4, 0, 0, 1024, 768, 5},      // blended both ways, a small window
        {1440, 1200, 5, 6, 0, 0, 1440, 1200, 2},    // whole down only
        {960, 720, 3, 4, 0, 0, 960, 720, 7},        // whole across, blended down
        {1200, 900, 4, 5, 181, 203, 256, 256, 1},   // a crop, as the icon takes one
        {321, 241, 2, 2, 0, 0, 321, 241, 0},        // just over 320 x 240
        {8000, 6000, 25, 30, 0, 2990, 8000, 20, 1}, // rows of the widest whole factor
        {8192, 6144, 25, 31, 0, 3000, 8192, 20, 2}, // rows of the widest picture, blended
    };
    std::vector<std::uint8_t> frame(320 * 200);
    for (int i = 0; i < 320 * 200; ++i) {
        frame[i] = static_cast<std::uint8_t>((i * 37 + i / 320 * 11) ^ (i >> 5));
    }
    std::uint32_t lookup[256];
    for (std::uint32_t i = 0; i < 256; ++i) { // a different level in each channel
        lookup[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i * 7 & 0xFF);
    }
    constexpr std::uint32_t UNTOUCHED = 0x12345678u;
    for (const auto& c : cases) {
        std::vector<Tap> x_taps(static_cast<std::size_t>(c.full_w));
        std::vector<Tap> y_taps(static_cast<std::size_t>(c.full_h));
        platform::picture::build_taps(x_taps.data(), c.full_w, 320, c.factor_x);
        platform::picture::build_taps(y_taps.data(), c.full_h, 200, c.factor_y);
        const int pitch = c.w + c.pad;
        // One pixel in: the rows start off any alignment the writes prefer.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * c.h + 1, UNTOUCHED);
        constexpr int PAST_THE_CACHE = 8;
        std::vector<std::uint32_t> row_cache(static_cast<std::size_t>(c.w) + PAST_THE_CACHE,
                                             UNTOUCHED);
        platform::picture::scale_picture(frame.data(), lookup, x_taps.data() + c.left, c.w,
                                         y_taps.data() + c.top, c.h, out.data() + 1, pitch,
                                         row_cache.data());
        ASSERT_EQ(out[0], UNTOUCHED) << c.full_w << "x" << c.full_h;
        for (int i = 0; i < PAST_THE_CACHE; ++i) {
            ASSERT_EQ(row_cache[c.w + i], UNTOUCHED)
                << c.full_w << "x" << c.full_h << ": row cache pixel " << c.w + i;
        }
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const std::uint32_t got = out[1 + static_cast<std::size_t>(y) * pitch + x];
                const std::uint32_t want =
                    x < c.w ? model_pixel(frame, lookup, x_taps[c.left + x], y_taps[c.top + y])
                            : UNTOUCHED;
                if (got != want && ++wrong <= 3) {
                    ADD_FAILURE() << c.full_w << "x" << c.full_h << " from " << c.left << ","
                                  << c.top << ": pixel " << x << "," << y << " is " << std::hex
                                  << got << ", the model has " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.full_w << "x" << c.full_h;
    }
}

// The scaled picture through the grey ramp against the model of the drawing
// (reference/), at a sweep of sizes from the smallest up, bars on
// either side or none, the two axes' factors different and mostly not
// whole, and those the other tests and the window use: exact where no pixel
// blends, within a level where one does, along one axis or both. Two
// frames: the effect's, and the darkest and brightest greys in a
// checkerboard, where every blend spans the whole ramp.
TEST(PictureScaler, WithinALevelOfTheModelAtEverySize) {
    headless::reset();
    display::enter_graphics_mode();
    std::vector<std::vector<std::uint8_t>> frames{reference::indices_after(2000),
                                                  std::vector<std::uint8_t>(320 * 200)};
    for (int i = 0; i < 320 * 200; ++i) {
        frames[1][i] = (i % 320 + i / 320) % 2 == 0 ? 0 : 255;
    }
    std::vector<std::pair<int, int>> sizes{{321, 241},  {640, 480},   {1000, 600},  {1024, 768},
                                           {1100, 700}, {1280, 720},  {1440, 1080}, {1800, 600},
                                           {400, 900},  {1920, 1080}, {2000, 1500}, {3840, 2160}};
    for (int w = 320, h = 240; w <= 2400; w += 97, h += 61) {
        sizes.emplace_back(w, h);
    }
    for (int w = 320, h = 240; h <= 1800; w += 59, h += 83) {
        sizes.emplace_back(w, h);
    }
    capture::ScaledPicture picture;
    for (const auto& [w, h] : sizes) {
        capture::prepare_picture(picture, w, h);
        for (std::size_t f = 0; f < frames.size(); ++f) {
            capture::scale_frame(picture, frames[f].data());
            std::vector<std::uint8_t> greys(picture.pixels.size());
            std::transform(picture.pixels.begin(), picture.pixels.end(), greys.begin(),
                           capture::grey_of);
            EXPECT_EQ(reference::departures(reference::modelled_picture(frames[f].data(), w, h),
                                            greys, reference::SCALER_TOLERANCE),
                      "")
                << w << "x" << h << ", frame " << f;
        }
    }
}

} // namespace

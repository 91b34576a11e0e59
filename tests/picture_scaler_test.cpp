#include <gtest/gtest.h>

#include <vector>

#include "platform/picture_geometry.h"
#include "platform/picture_scaler.h"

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

} // namespace

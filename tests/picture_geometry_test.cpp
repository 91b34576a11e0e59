#include <gtest/gtest.h>

#include "picture/picture_geometry.h"

namespace {

using platform::picture::picture_rect;
using platform::picture::prescale_factors;

TEST(PictureGeometry, FourByThreeCentredWithBars) {
    const struct {
        int w, h;
        platform::picture::Rect expected;
    } cases[] = {
        {1024, 768, {0, 0, 1024, 768}},     {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}},   {960, 720, {0, 0, 960, 720}},
        {3840, 2160, {480, 0, 2880, 2160}}, {321, 1000, {0, 380, 321, 240}},
    };
    for (const auto& c : cases) {
        const platform::picture::Rect r = picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

// Whole factors that reach at least the picture size, so every source pixel
// becomes the same block and the smoothing pass only shrinks.
TEST(PictureGeometry, PrescaleByWholeFactorsAtLeastThePicture) {
    const struct {
        platform::picture::Rect picture;
        int x, y;
    } cases[] = {{{0, 0, 1024, 768}, 4, 4},
                 {{0, 0, 1440, 1080}, 5, 6},
                 {{0, 0, 320, 240}, 1, 2},
                 {{0, 0, 640, 400}, 2, 2},
                 {{0, 0, 2880, 2160}, 9, 11}};
    for (const auto& c : cases) {
        const platform::picture::Factors f = prescale_factors(c.picture, 16384);
        EXPECT_EQ(f.x, c.x) << c.picture.w;
        EXPECT_EQ(f.y, c.y) << c.picture.h;
    }
    const platform::picture::Factors limited = prescale_factors({0, 0, 2880, 2160}, 2048);
    EXPECT_EQ(limited.x, 6);
    EXPECT_EQ(limited.y, 10);
}

// A window that fits keeps its size, whatever its shape; one that does not
// shrinks in proportion until both sides fit.
TEST(PictureGeometry, WindowFittedToTheUsableArea) {
    const struct {
        int w, h, area_w, area_h;
        int expected_w, expected_h;
    } cases[] = {
        {960, 720, 1920, 1080, 960, 720},     // fits
        {960, 720, 960, 720, 960, 720},       // fits exactly
        {1800, 600, 1920, 1080, 1800, 600},   // any shape that fits is kept
        {960, 720, 800, 574, 765, 574},       // height-bound: 800 x 600 less a frame
        {960, 720, 640, 1000, 640, 480},      // width-bound
        {400, 1100, 1920, 1055, 383, 1055},   // only the height does not fit
        {961, 720, 960, 720, 960, 719},       // one pixel too wide: the height follows
        {1800, 1350, 1918, 1055, 1406, 1055}, // 1406.67 rounds down to fit
    };
    for (const auto& c : cases) {
        const platform::picture::Rect r =
            platform::picture::window_fitted_to_area(c.w, c.h, c.area_w, c.area_h);
        EXPECT_EQ(r.w, c.expected_w) << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h;
        EXPECT_EQ(r.h, c.expected_h) << c.w << "x" << c.h << " in " << c.area_w << "x" << c.area_h;
        EXPECT_LE(r.w, c.area_w);
        EXPECT_LE(r.h, c.area_h);
    }
}

} // namespace

/*
 * Checks the image the effect draws and the frame it scrolls out of it, byte by byte. render_tiles
 * fills the 320 x 200 image read through WorkImage, a grid of 80 x 50 tiles, and compose_frame
 * also writes that image, rotated by scroll_offset, to the caller's buffer. The expected bytes
 * come from hand-worked values, from symmetry between tiles, or from the reference namespace,
 * which evaluates the same pattern separately. Each test that draws creates its WorkImage before
 * the first call into the effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/effect.h"
#include "reference/literal_frame.h"
#include "tests/screen_fixture.h"

namespace {

using effect::SCREEN_BYTES;
using effect::SCREEN_WIDTH;

// k is the column (0 to 79) and l the row (0 to 49) inside one tile, so a single case covers the
// same spot in all 16 tiles.
struct PixelCase {
    float time;
    int k;
    int l;
    int expected;
};

// Values worked out by hand from the pattern formulas, in both phases.
TEST(RenderTiles, KnownPatternValuesInEveryTile) {
    const PixelCase cases[] = {
        {1.0f, 2, 2, 116}, {1.0f, 10, 3, 217}, {701.0f, 2, 2, 117}, {701.0f, 40, 25, 42}};
    WorkImage work;
    for (const PixelCase& c : cases) {
        effect::render_tiles(c.time);
        for (int y0 = 0; y0 < 200; y0 += 50) {
            for (int x0 = 0; x0 < 320; x0 += 80) {
                // For k=10, l=3 in the tile at 80,50 the index is 53 * 320 + 90 = 17050.
                EXPECT_EQ(work.bytes[(y0 + c.l) * SCREEN_WIDTH + x0 + c.k], c.expected)
                    << "t=" << c.time << " k=" << c.k << " l=" << c.l << " tile at " << x0 << ","
                    << y0;
            }
        }
    }
}

TEST(RenderTiles, TimeZeroIsBlackInsideWhiteFrames) {
    WorkImage work;
    // The fill value 7 is neither of the two expected colours, so a byte that compose_frame leaves
    // unwritten fails the comparison at the end.
    std::vector<std::uint8_t> frame(SCREEN_BYTES, 7);
    effect::compose_frame(frame.data(), 0.0f);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int k = x % 80;
            const int l = y % 50;
            // Each tile carries a frame two pixels wide, so where two tiles meet the white line is
            // four pixels wide: columns 78 and 79 of one, 0 and 1 of the next.
            const bool border = k < 2 || k >= 78 || l < 2 || l >= 48;
            ASSERT_EQ(work.bytes[y * SCREEN_WIDTH + x], border ? 255 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(std::memcmp(frame.data(), work.bytes, SCREEN_BYTES), 0) << "pos 0: no scroll";
}

// The phase follows trunc(time) mod 1400: check a pixel where the two
// formulas give different bytes.
TEST(RenderTiles, PhaseBoundaries) {
    struct Case {
        float time;
        reference::Phase phase;
    };
    // Both sides of each switch: 700.99 truncates to 700 and is still quotient, 701 is product,
    // 1400 wraps to 0 and is quotient again, and 2101 wraps to 701.
    const Case cases[] = {
        {0.5f, reference::Phase::quotient},    {700.99f, reference::Phase::quotient},
        {701.0f, reference::Phase::product},   {1399.99f, reference::Phase::product},
        {1400.0f, reference::Phase::quotient}, {2101.0f, reference::Phase::product}};
    WorkImage work;
    for (const Case& c : cases) {
        effect::render_tiles(c.time);
        const int k = 7;
        const int l = 5;
        const std::uint8_t quotient =
            reference::pattern_byte(reference::Phase::quotient, c.time, k, l);
        const std::uint8_t product =
            reference::pattern_byte(reference::Phase::product, c.time, k, l);
        // If both formulas gave the same byte here, the check below would pass in either phase and
        // prove nothing.
        ASSERT_NE(quotient, product) << "pick another pixel for t=" << c.time;
        const std::uint8_t expected = c.phase == reference::Phase::quotient ? quotient : product;
        EXPECT_EQ(work.bytes[l * SCREEN_WIDTH + k], expected) << "t=" << c.time;
    }
}

// Every byte of the frame and the work image against every pixel evaluated
// on its own, across both phases, the 1/64 steps past 32768 and the
// standstill.
TEST(ComposeFrame, MatchesThePerPixelReferenceByteForByte) {
    // 262143.98f is stored as 262143.984375, the last float before 262144, so the final two times
    // are neighbours.
    const float times[] = {0.0f,          0.0142857f, 1.0f,       2.5f,     213.34f, 700.99f,
                           701.0f,        1000.3f,    1399.99f,   1400.0f,  9999.5f, 32768.0f,
                           32768.015625f, 100000.5f,  262143.98f, 262144.0f};
    WorkImage work;
    std::vector<std::uint8_t> expected_image(SCREEN_BYTES);
    std::vector<std::uint8_t> expected_frame(SCREEN_BYTES);
    std::vector<std::uint8_t> frame(SCREEN_BYTES);
    for (float t : times) {
        reference::compose_frame(expected_image.data(), expected_frame.data(), t);
        effect::compose_frame(frame.data(), t);
        // The unscrolled image is compared before the frame: a failure in both points to the
        // pattern, one in the frame alone to the scroll.
        EXPECT_EQ(std::memcmp(work.bytes, expected_image.data(), SCREEN_BYTES), 0) << "t=" << t;
        EXPECT_EQ(std::memcmp(frame.data(), expected_frame.data(), SCREEN_BYTES), 0) << "t=" << t;
    }
}

// The reference's byte on its own, which the screenshot matcher screens
// its candidate frames with, is the byte of its whole frame.
TEST(ComposeFrame, EachByteOnItsOwnIsTheWholeFramesByte) {
    std::vector<std::uint8_t> image(SCREEN_BYTES);
    std::vector<std::uint8_t> frame(SCREEN_BYTES);
    for (float t : {0.0f, 1.0f, 213.34f, 700.99f, 701.0f, 1399.99f, 1400.0f, 262143.98f}) {
        reference::compose_frame(image.data(), frame.data(), t);
        for (int j = 0; j < SCREEN_BYTES; ++j) {
            ASSERT_EQ(reference::frame_byte(t, j), frame[j]) << "t=" << t << " j=" << j;
        }
    }
}

TEST(ComposeFrame, ScrollOffsetWrapsAndRotatesTheImage) {
    struct Case {
        float time;
        int pos;
    };
    // The offset grows by 300 bytes per unit of time and wraps at 64000: 214 * 300 = 64200 gives
    // 200, and the last case gives 51200.
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 300}, {213.0f, 63900}, {214.0f, 200}, {262144.0f, 78643200 % 64000}};
    WorkImage work;
    std::vector<std::uint8_t> frame(SCREEN_BYTES);
    for (const Case& c : cases) {
        EXPECT_EQ(effect::scroll_offset(c.time), c.pos) << "t=" << c.time;
        effect::compose_frame(frame.data(), c.time);
        for (int j = 0; j < SCREEN_BYTES; ++j) {
            ASSERT_EQ(frame[j], work.bytes[(j + c.pos) % SCREEN_BYTES])
                << "t=" << c.time << " j=" << j;
        }
    }
    // Composes again because the loop left the frame of its last case behind. With offset 300,
    // byte 63700 reads index 64000, which wraps to 0.
    effect::compose_frame(frame.data(), 1.0f);
    EXPECT_EQ(frame[0], work.bytes[300]);
    EXPECT_EQ(frame[63700], work.bytes[0]);
}

TEST(RenderTiles, LowerBandsRepeatTheTopBand) {
    WorkImage work;
    for (float t : {3.25f, 850.0f}) {
        effect::render_tiles(t);
        // A band of 50 rows is 50 * 320 = 16000 bytes. Once the second band equals the first,
        // comparing the lower 100 rows with the upper 100 covers the other two. The two times take
        // one from each phase.
        EXPECT_EQ(std::memcmp(work.bytes + 16000, work.bytes, 16000), 0) << "rows 50-99, t=" << t;
        EXPECT_EQ(std::memcmp(work.bytes + 32000, work.bytes, 32000), 0) << "rows 100-199, t=" << t;
    }
}

} // namespace

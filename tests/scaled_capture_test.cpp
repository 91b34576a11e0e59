#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/frame_timing.h"
#include "reference/literal_frame.h"
#include "tests/capture_run.h"
#include "tests/support/process.h"
#include "tests/support/scaled_reference.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Png {
    png_uint_32 width = 0, height = 0;
    int color_type = -1;
    Bytes grey;
    std::uint32_t ppu_x = 0, ppu_y = 0; // from the pHYs chunk, 0 without one
};

std::uint32_t big_endian(const char* p) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3]));
}

Png read_png(const std::string& path) {
    Png d;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 26) {
        ADD_FAILURE() << "no PNG at " << path;
        return d;
    }
    d.color_type = static_cast<unsigned char>(bytes[25]); // in IHDR
    const std::size_t phys = bytes.find("pHYs");
    if (phys != std::string::npos && phys + 12 < bytes.size()) {
        d.ppu_x = big_endian(&bytes[phys + 4]);
        d.ppu_y = big_endian(&bytes[phys + 8]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        ADD_FAILURE() << "bad PNG " << path;
        return d;
    }
    image.format = PNG_FORMAT_GRAY;
    d.width = image.width;
    d.height = image.height;
    d.grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, d.grey.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "bad PNG " << path;
    }
    return d;
}

class ScaledCaptureTest : public TestFolder {};

// With --size a PNG holds the scaled greys with square pixels, as the model
// of the drawing has them: exact where no pixel blends, within a level where
// one does. The sizes have factors that differ between the axes and are not
// whole (1100 x 700: a box of 933 x 700, 2.92 and 3.5; 2000 x 1500: 6.25 and
// 7.5), one whole on one axis (1000 x 600: 2.5 and 3), the smallest
// (320 x 240: 1 and 1.2) and an exact multiple (1600 x 1200: 5 and 6, no
// blending). 320x200 is the frame itself, indexed, with its 5:6 aspect.
TEST_F(ScaledCaptureTest, PngAtASizeIsTheModelledPicture) {
    const struct {
        int w, h;
    } sizes[] = {{1100, 700}, {2000, 1500}, {1000, 600}, {320, 240}, {1600, 1200}, {320, 200}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::string path = at(size + ".png");
        const ProcessResult r = capture_here({"--frame", "2000", "--size", size, "-o", path});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Png png = read_png(path);
        EXPECT_EQ(png.width, static_cast<png_uint_32>(s.w)) << size;
        EXPECT_EQ(png.height, static_cast<png_uint_32>(s.h)) << size;
        if (s.w == 320 && s.h == 200) {
            EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png.ppu_x, 6u);
            EXPECT_EQ(png.ppu_y, 5u);
        } else {
            EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_GRAY) << size;
            EXPECT_EQ(png.ppu_x, png.ppu_y) << size << ": square pixels";
        }
        EXPECT_EQ(reference::departures_from_model(2000, s.w, s.h, png.grey, "scaled-" + size), "")
            << size;
    }
}

// The largest size, 7680 x 4320: a 5760 x 4320 box between two black bars
// of 960, each source pixel a block of 18 by 21.6 whose middle is that
// pixel's grey (the whole picture is too large to model here).
TEST_F(ScaledCaptureTest, PngAtTheLargestSize) {
    ASSERT_EQ(capture_here({"--size", "7680x4320", "-o", at("8k.png")}).exit_status, 0);
    const Png png = read_png(at("8k.png"));
    ASSERT_EQ(png.width, 7680u);
    ASSERT_EQ(png.height, 4320u);
    const Bytes frame = reference::indices_after(0);
    for (int y = 0; y < 4320; y += 7) {
        const std::uint8_t* row = png.grey.data() + static_cast<std::size_t>(y) * 7680;
        ASSERT_EQ(row[959], 0) << y;
        ASSERT_EQ(row[6720], 0) << y;
        const int sy = static_cast<int>((y + 0.5) * 200 / 4320);
        if (std::abs((y + 0.5) * 200 / 4320 - (sy + 0.5)) > 0.4) {
            continue; // near a block's edge
        }
        for (int sx = 0; sx < 320; sx += 13) {
            ASSERT_EQ(row[960 + sx * 18 + 9], reference::displayed_grey(frame[sy * 320 + sx]))
                << sx << ", " << sy;
        }
    }
}

// A GIF at a size holds the scaled greys through a palette of 256 greys,
// each frame the one on screen when it starts: at 640 x 480 (whole factors
// 2 and 2.4) and in a square (a box of 600 x 450 with bars above and below:
// 1.88 and 2.25).
TEST_F(ScaledCaptureTest, GifAtASizeIsTheModelledPicture) {
    const int count = 5;
    const struct { int w, h; } sizes[] = {{640, 480}, {600, 600}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::string path = at(size + ".gif");
        ASSERT_EQ(capture_here({"--count", std::to_string(count), "--size", size, "-o", path})
                      .exit_status,
                  0);
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->SWidth, s.w);
        EXPECT_EQ(gif->SHeight, s.h);
        ASSERT_NE(gif->SColorMap, nullptr);
        ASSERT_EQ(gif->ImageCount, capture::output_frames(count, capture::GIF_RATE));
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            ASSERT_EQ(image.ImageDesc.Width, s.w);
            ASSERT_EQ(image.ImageDesc.Height, s.h);
            Bytes shown(static_cast<std::size_t>(s.w) * s.h);
            for (std::size_t p = 0; p < shown.size(); ++p) {
                shown[p] = gif->SColorMap->Colors[image.RasterBits[p]].Green;
            }
            const auto frame =
                static_cast<std::uint64_t>(capture::frame_on_screen(i, capture::GIF_RATE));
            EXPECT_EQ(reference::departures_from_model(frame, s.w, s.h, shown,
                                                       "scaled-" + size + "-" + std::to_string(i)),
                      "")
                << size << " image " << i;
        }
        DGifCloseFile(gif, &error);
    }
}

#ifndef TILEWAVE_VIDEO
// A build without FFmpeg's libraries refuses the video formats in one line.
TEST_F(ScaledCaptureTest, VideoFormatsRefusedWithoutTheLibraries) {
    for (const char* name : {"a.mp4", "a.webm", "a.mkv"}) {
        const ProcessResult r = run_capture({"-o", at(name)});
        EXPECT_EQ(r.exit_status, 2) << name;
        EXPECT_EQ(r.err, "tilewave-capture: this build of tilewave-capture has no video formats "
                         "(mp4, webm, mkv): use y4m\n")
            << name;
        EXPECT_TRUE(fs::is_empty(folder)) << name;
    }
}
#endif

} // namespace

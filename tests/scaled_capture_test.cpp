#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/capture_run.h"
#include "tests/process.h"
#include "tests/scaled_reference.h"
#include "tests/test_folder.h"
#include "tools/capture/frame_timing.h"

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

// With --size a PNG holds the scaled greys exactly, with square pixels;
// 320x200 is the frame itself, indexed, with its 5:6 aspect.
TEST_F(ScaledCaptureTest, PngAtASize) {
    ASSERT_EQ(run_capture({"--frame", "2000", "--size", "1000x600", "-o", at("s.png")}).exit_status,
              0);
    const Png scaled = read_png(at("s.png"));
    EXPECT_EQ(scaled.width, 1000u);
    EXPECT_EQ(scaled.height, 600u);
    EXPECT_EQ(scaled.color_type, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(scaled.ppu_x, scaled.ppu_y) << "square pixels";
    EXPECT_TRUE(scaled.grey == reference::scaled_after(2000, 1000, 600));

    ASSERT_EQ(run_capture({"--frame", "2000", "--size", "320x200", "-o", at("n.png")}).exit_status,
              0);
    const Png native = read_png(at("n.png"));
    EXPECT_EQ(native.width, 320u);
    EXPECT_EQ(native.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(native.ppu_x, 6u);
    EXPECT_EQ(native.ppu_y, 5u);
    EXPECT_TRUE(native.grey == reference::scaled_after(2000, 320, 200));
}

TEST_F(ScaledCaptureTest, GifAtASize) {
    const int count = 5;
    ASSERT_EQ(
        run_capture({"--count", std::to_string(count), "--size", "640x480", "-o", at("s.gif")})
            .exit_status,
        0);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(at("s.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 480);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->ImageCount, capture::output_frames(count, capture::GIF_RATE));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        ASSERT_EQ(image.ImageDesc.Width, 640);
        ASSERT_EQ(image.ImageDesc.Height, 480);
        const Bytes expected = reference::scaled_after(
            static_cast<std::uint64_t>(capture::frame_on_screen(i, capture::GIF_RATE)), 640, 480);
        Bytes shown(expected.size());
        for (std::size_t p = 0; p < shown.size(); ++p) {
            shown[p] = gif->SColorMap->Colors[image.RasterBits[p]].Green;
        }
        EXPECT_TRUE(shown == expected) << "image " << i;
    }
    DGifCloseFile(gif, &error);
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

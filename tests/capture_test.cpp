/*
 * Makes real captures and checks what they hold against frames and greys worked out by the
 * reference code. Most tests call capture_here, which runs the capture in this process; those
 * about standard output, the terminal or the program's own refusals call run_capture or
 * run_process. The files go into the fixture's folder, where files() shows what a run left behind.
 * To predict a sequence, a test takes the effect time of its first frame, renders it with
 * expected_frame and steps the time with effect::advance_time, once for each effect frame.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/frame_timing.h"
#include "effect/effect.h"
#include "reference/literal_frame.h"
#include "tests/capture_run.h"
#include "tests/support/helpers.h"
#include "tests/support/process.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// N is W * H, 320 * 200 = 64000: a frame takes one byte a pixel, so N is also its size in a raw
// file. The three have to change together.
constexpr int W = 320;
constexpr int H = 200;
constexpr int N = 64000;

// compose_frame fills two buffers of N bytes; only the second, the finished frame of palette
// indices, is handed back.
Bytes expected_frame(float effect_time) {
    Bytes image(N);
    Bytes frame(N);
    reference::compose_frame(image.data(), frame.data(), effect_time);
    return frame;
}

class CaptureTest : public TestFolder {
  protected:
    // Lists only the folder's own entries, in whatever order the file system gives them, so
    // callers look at how many there are and not at their positions.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(CaptureTest, RawFramesAreTheRunningEffectsFrames) {
    // Each case pairs the options that choose the start with the effect time the first frame must
    // have; with no option that time is 0.
    const struct {
        std::vector<std::string> start;
        float first_time;
    } cases[] = {{{"--frame", "5"}, effect::time_after_frames(5)},
                 {{"--time", "701"}, 701.0f},
                 {{"--time", "0.1"}, 0.1f}, // rounded to float as the driver stores it
                 {{}, 0.0f}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.start;
        // The shared options follow the case's own, so each case writes the same f.raw over the
        // last one.
        for (const std::string& a : std::vector<std::string>{"--count", "3", "-o", at("f.raw")}) {
            args.push_back(a);
        }
        const ProcessResult r = capture_here(args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string out = read_file(at("f.raw"));
        // The size has to be right before the comparison below, which would otherwise read past
        // the end of a short file. Three frames make 192000 bytes.
        ASSERT_EQ(out.size(), 3u * N);
        float t = c.first_time;
        // Frame i starts at byte i * N, so the third starts at 128000. The time is stepped as a
        // float from frame to frame, not computed as start plus i steps, because the rounding of
        // each addition carries into the next frame.
        for (int i = 0; i < 3; ++i) {
            const Bytes frame = expected_frame(t);
            EXPECT_EQ(std::memcmp(out.data() + i * N, frame.data(), N), 0)
                << "frame " << i << " from t=" << c.first_time;
            t = effect::advance_time(t);
        }
    }
}

// From 262144 (2 to the 18th) upwards, neighbouring floats are 1/32 apart, so a step of less than
// 1/64 added to that time rounds away. Both frames of each capture must therefore equal the one at
// 262144, however far beyond it the frame number lies, up to the largest signed 64-bit value.
TEST_F(CaptureTest, FramesAtAndBeyondTheStandstill) {
    const Bytes still = expected_frame(262144.0f);
    for (const char* frame : {"17100000", "1000000000000", "9223372036854775807"}) {
        const ProcessResult r = capture_here({"--frame", frame, "--count", "2", "-o", at("f.raw")});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string out = read_file(at("f.raw"));
        ASSERT_EQ(out.size(), 2u * N);
        EXPECT_EQ(std::memcmp(out.data(), still.data(), N), 0) << frame;
        EXPECT_EQ(std::memcmp(out.data() + N, still.data(), N), 0) << frame;
    }
}

// What decode_png read from a file. The palette pointer is borrowed from storage that decode_png
// reuses, so its entries must be read before the next file is decoded.
struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, palette_size = 0;
    png_colorp palette = nullptr;
    png_uint_32 ppu_x = 0, ppu_y = 0;
    // A file without a pHYs chunk leaves this at -1, which differs from PNG_RESOLUTION_UNKNOWN
    // (0), so a missing chunk can't pass for an unknown unit.
    int unit = -1;
    Bytes pixels;
};

// Reads an indexed PNG without asking libpng for any conversion, so the pixels stay palette
// indices. A failure is recorded with ADD_FAILURE because the ASSERT macros can't be used in a
// function that returns a value. A file that can't be opened gives a palette size of 0, which
// stops the caller at its own size check before it touches the null palette.
DecodedPng decode_png(const std::string& path) {
    DecodedPng d;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return d;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was passed above, so libpng reports an error by jumping back to this point.
    // It must be set before the first read, and the branch closes what the normal path would have
    // closed at the end.
    if (setjmp(png_jmpbuf(png)) != 0) {
        ADD_FAILURE() << "bad PNG " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return d;
    }
    png_init_io(png, f);
    // Reads everything ahead of the image data; the size, palette and pHYs queries below have
    // nothing to report until this has run.
    png_read_info(png, info);
    png_get_IHDR(png, info, &d.width, &d.height, &d.bit_depth, &d.color_type, nullptr, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    // No PLTE chunk leaves the pointer null and the size 0: nothing to copy.
    if (png_get_PLTE(png, info, &palette, &d.palette_size) == 0 || palette == nullptr) {
        d.palette_size = 0;
    }
    // The palette libpng hands out belongs to the info struct and goes away with it below, so the
    // entries are copied to storage that outlives the call. The size test keeps the copy within
    // 256 entries.
    static png_color copy[256];
    if (d.palette_size > 0 && d.palette_size <= 256) {
        std::memcpy(copy, palette, sizeof(png_color) * static_cast<std::size_t>(d.palette_size));
    }
    d.palette = copy;
    png_get_pHYs(png, info, &d.ppu_x, &d.ppu_y, &d.unit);
    // Row y goes to offset y * width, one byte a pixel, which is the row length of an 8-bit
    // indexed image.
    d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
    for (png_uint_32 y = 0; y < d.height; ++y) {
        png_read_row(png, d.pixels.data() + y * d.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return d;
}

// The number in a file name is the effect's frame number, not a count from the start of the
// capture: beginning at frame 70, three frames give 000070 to 000072.
TEST_F(CaptureTest, PngIsIndexedWithTheDisplayedPaletteAndPixelAspect) {
    const ProcessResult r = capture_here({"--frame", "70", "--count", "3", "-o", at("f-%06d.png")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    float t = effect::time_after_frames(70);
    for (const char* name : {"f-000070.png", "f-000071.png", "f-000072.png"}) {
        const DecodedPng d = decode_png(at(name));
        EXPECT_EQ(d.width, 320u);
        EXPECT_EQ(d.height, 200u);
        EXPECT_EQ(d.bit_depth, 8);
        EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_PALETTE);
        // Has to stop the test when it fails, since the loop below reads all 256 entries through
        // the pointer.
        ASSERT_EQ(d.palette_size, 256);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(d.palette[i].red, reference::displayed_grey(i)) << i;
            ASSERT_EQ(d.palette[i].green, reference::displayed_grey(i)) << i;
            ASSERT_EQ(d.palette[i].blue, reference::displayed_grey(i)) << i;
        }
        // 6 pixels a unit across, 5 down: each pixel 5 wide to 6 tall.
        EXPECT_EQ(d.ppu_x, 6u);
        EXPECT_EQ(d.ppu_y, 5u);
        // Only the ratio of the two densities matters, so the unit is left unknown. With pixels 5
        // wide to 6 tall, 320 x 200 measures 320 * 5 by 200 * 6, or 1600 by 1200: a 4:3 picture.
        EXPECT_EQ(d.unit, PNG_RESOLUTION_UNKNOWN);
        const Bytes frame = expected_frame(t);
        EXPECT_EQ(d.pixels, frame) << name;
        t = effect::advance_time(t);
    }
    // The folder starts empty, so three entries are just the three frames.
    EXPECT_EQ(files().size(), 3u) << "no temporary file left";
}

// A GIF delay is a whole number of hundredths of a second, which can't express 70.086 frames a
// second. The file therefore holds images at GIF_RATE, and the test works out which effect frame
// each one must show and whether the delays add up to the right length.
TEST_F(CaptureTest, GifLoopsWithTheDisplayedPaletteAtTheEffectsSpeed) {
    const int count = 140; // two seconds
    const ProcessResult r = capture_here({"--count", std::to_string(count), "-o", at("a.gif")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(at("a.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // Loads all images and their extension blocks into memory; SavedImages and ImageCount are used
    // only after it.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, W);
    EXPECT_EQ(gif->SHeight, H);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(gif->SColorMap->Colors[i].Red, reference::displayed_grey(i)) << i;
        ASSERT_EQ(gif->SColorMap->Colors[i].Green, reference::displayed_grey(i)) << i;
        ASSERT_EQ(gif->SColorMap->Colors[i].Blue, reference::displayed_grey(i)) << i;
    }
    bool loops = false;
    // The loop request is an application extension in two blocks, the 11-byte name and then its
    // data, so the search looks at neighbouring pairs and stops one short of the last block. The
    // length is compared before the name's bytes are.
    for (int e = 0; e + 1 < gif->SavedImages[0].ExtensionBlockCount; ++e) {
        const ExtensionBlock& name = gif->SavedImages[0].ExtensionBlocks[e];
        const ExtensionBlock& data = gif->SavedImages[0].ExtensionBlocks[e + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0) {
            // The data is a 1 followed by a 16-bit loop count, low byte first; a count of 0 means
            // repeat without end.
            loops = data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 &&
                    data.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops) << "NETSCAPE2.0 loop-for-ever extension";

    ASSERT_EQ(gif->ImageCount, capture::output_frames(count, capture::GIF_RATE));
    int total_cs = 0;
    // source is the number of the effect frame that t belongs to. The two start at 0 together and
    // must move together.
    std::int64_t source = 0;
    float t = 0.0f;
    for (int i = 0; i < gif->ImageCount; ++i) {
        // Steps the time up to the effect frame on screen during image i. When that is several
        // frames on, those between are stepped over but not rendered, as each time depends on the
        // one before it.
        for (const std::int64_t shown = capture::frame_on_screen(i, capture::GIF_RATE);
             source < shown; ++source) {
            t = effect::advance_time(t);
        }
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        // Two hundredths is 20 ms, so no image is asked to change faster than 50 times a second.
        EXPECT_GE(gcb.DelayTime, 2) << "image " << i;
        total_cs += gcb.DelayTime;
        const SavedImage& image = gif->SavedImages[i];
        ASSERT_EQ(image.ImageDesc.Width, W);
        ASSERT_EQ(image.ImageDesc.Height, H);
        const Bytes frame = expected_frame(t);
        // RasterBits holds palette indices, a byte a pixel, so it compares directly with the
        // reference frame.
        EXPECT_EQ(std::memcmp(image.RasterBits, frame.data(), N), 0) << "image " << i;
    }
    // The last image must still come from one of the 140 frames asked for, numbered 0 to 139.
    EXPECT_LT(source, count);
    // 140 * 100 / 70.086 is about 199.75, so a sum of 199 or 200 hundredths passes. Rounding each
    // delay on its own could drift further than this allows.
    EXPECT_NEAR(total_cs, count * 100.0 / 70.086, 1.0);
    DGifCloseFile(gif, &error);
}

TEST_F(CaptureTest, Y4mStreamForVideo) {
    const ProcessResult r = capture_here({"--time", "3", "--count", "2", "-o", at("f.y4m")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string out = read_file(at("f.y4m"));
    // The header carries the exact rate as 70086/1000 and the pixel shape as 5:6, and declares
    // full-range samples, which the grey comparison below relies on.
    const std::string header =
        "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C420jpeg XCOLORRANGE=FULL\n";
    ASSERT_EQ(out.substr(0, header.size()), header);
    // The 6 bytes of "FRAME\n", then 64000 of luma, then two chroma planes at half the width and
    // height, 16000 each: 96006 bytes a frame.
    const std::size_t frame_bytes = 6 + N + 2 * 160 * 100;
    ASSERT_EQ(out.size(), header.size() + 2 * frame_bytes);
    float t = 3.0f;
    for (int i = 0; i < 2; ++i) {
        const std::size_t at_frame = header.size() + i * frame_bytes;
        ASSERT_EQ(out.substr(at_frame, 6), "FRAME\n");
        const Bytes frame = expected_frame(t);
        // Unlike a raw file, the luma plane holds the grey shown on screen and not the palette
        // index, so each reference pixel goes through displayed_grey first. The cast keeps values
        // above 127 from comparing as negative where char is signed.
        for (int p = 0; p < N; ++p) {
            ASSERT_EQ(static_cast<std::uint8_t>(out[at_frame + 6 + p]),
                      reference::displayed_grey(frame[p]))
                << "frame " << i << " pixel " << p;
        }
        // Both chroma planes are 128 throughout, the neutral value, which leaves the picture grey.
        for (std::size_t c = at_frame + 6 + N; c < at_frame + frame_bytes; ++c) {
            ASSERT_EQ(static_cast<std::uint8_t>(out[c]), 128);
        }
        t = effect::advance_time(t);
    }
}

// A refused command line, or an output that cannot be written, says why:
// each case with the reason it is refused for.
struct Refused {
    std::vector<std::string> args;
    // Any part of the message will do, since expect_refused searches for it: "not '92233" is
    // enough to recognise a much longer number.
    std::string reason;
};

// The openings of messages that several cases share; a case adds the rejected value to them. The
// upper limits are the largest signed 64-bit integer for the frame, the time from which the effect
// stands still, and the largest 32-bit signed integer for the count.
const std::string WHOLE_FRAME = "--frame must be a whole number from 0 to 9223372036854775807";
const std::string DECIMAL_TIME = "--time must be a decimal number from 0 to 262144";
const std::string WHOLE_COUNT = "--count must be a whole number from 1 to 2147483647";
const std::string ONLY_OPTIONS = "tilewave-capture takes only options (see --help)";
const std::string PNG_PATH = "may hold one %d (or %06d) for the frame number, and no other %";

TEST_F(CaptureTest, BadInputSaysWhyAndLeavesNoFile) {
    const std::string out = at("out.png");
    // Some values sit just past a limit for a reason. 262144.0001 would round to exactly 262144 as
    // a float, so the limit has to be tested before the time is narrowed. In "--frame -o", the -o
    // is taken as the frame's value and then refused as a number. /dev/full can be opened and
    // fails only once data is written, which covers errors late in a capture.
    const std::vector<Refused> cases = {
        {{"--frame", "-1", "-o", out}, WHOLE_FRAME + ", not '-1'"},
        {{"--frame", "12x", "-o", out}, WHOLE_FRAME + ", not '12x'"},
        {{"--frame", "", "-o", out}, WHOLE_FRAME + ", not ''"},
        {{"--frame", "9223372036854775808", "-o", out}, WHOLE_FRAME + ", not '92233"},
        {{"--frame", "-o", out}, WHOLE_FRAME + ", not '-o'"},
        {{"--time", "-0.5", "-o", out}, DECIMAL_TIME + ", not '-0.5'"},
        {{"--time", "262144.5", "-o", out}, DECIMAL_TIME + ", not '262144.5'"},
        {{"--time", "262144.0001", "-o", out}, DECIMAL_TIME + ", not '262144.0001'"},
        {{"--time", "nan", "-o", out}, DECIMAL_TIME + ", not 'nan'"},
        {{"--time", "inf", "-o", out}, DECIMAL_TIME + ", not 'inf'"},
        {{"--time", "0x10", "-o", out}, DECIMAL_TIME + ", not '0x10'"},
        {{"--time", "1e999", "-o", out}, DECIMAL_TIME + ", not '1e999'"},
        {{"--count", "0", "-o", out}, WHOLE_COUNT + ", not '0'"},
        {{"--count", "2147483648", "-o", out}, WHOLE_COUNT + ", not '2147483648'"},
        {{"--count", "3", "-o", out}, "for more than one PNG frame the path needs %d"},
        {{"--count", "2", "-o", at("f-%d-%d.png")}, PNG_PATH},
        {{"-o", at("f-%s.png")}, PNG_PATH},
        {{"--format", "bmp", "-o", out}, "unknown format 'bmp': use png, gif, y4m, raw"},
        {{"--frame", "1", "--time", "2", "-o", out}, "--frame and --time cannot both be given"},
        {{"--frame", "1", "--frame", "2", "-o", out}, "--frame is given twice"},
        {{"--count"}, "--count needs a value"},
        {{"--bogus", "-o", out}, "unknown option '--bogus' (see --help)"},
        {{}, "no output: give -o PATH, or -o - for standard output"},
        {{"-o", "-"}, "writing to standard output needs --format gif, y4m, raw"},
        {{"-o", at("missing-folder/out.raw")}, "out.raw': No such file or directory"},
        {{"-o", folder.string()}, "': is a folder"},
        {{"--count", "2", "--format", "raw", "-o", "/dev/full"},
         "'/dev/full': No space left on device"},
        // The bounds of --size, a step of one past each.
        {{"--size", "319x240", "-o", out}, "--size must be WxH from 320x240 to 7680x4320"},
        {{"--size", "320x239", "-o", out}, "or 320x200 for the frame as it is, not '320x239'"},
        {{"--size", "7681x4320", "-o", out}, "not '7681x4320'"},
        {{"--size", "7680x4321", "-o", out}, "not '7680x4321'"},
        {{"--size", "321x200", "-o", out}, "not '321x200'"},
        {{"--size", "320x201", "-o", out}, "not '320x201'"},
        {{"--size", "640x480", "-o", at("x.raw")}, "y4m and raw hold the 320 x 200 frame"},
    };
    for (const auto& c : cases) {
        const std::string shown = expect_refused(c.args, c.reason, capture_here);
        // The folder is shared by the whole list, so a file left by one case would make the later
        // ones fail too; the first failure is the one to look at.
        EXPECT_TRUE(files().empty()) << shown << " left a file behind";
    }
}

// The program itself says why in one line and exits with status 2: for a
// bad option, a bad value, options that do not go together, and an output
// that cannot be written.
TEST_F(CaptureTest, TheProgramRefusesInOneLine) {
    const std::string out = at("out.png");
    // The abbreviated --he=x must be answered with the full name, --help. The --help and --version
    // cases with something wrong after or before them show that the whole command line is checked
    // before either is carried out.
    const std::vector<Refused> cases = {
        {{"--bogus", "-o", out}, "unknown option '--bogus' (see --help)"},
        {{"--count", "0", "-o", out}, WHOLE_COUNT + ", not '0'"},
        {{"--frame", "1", "--time", "2", "-o", out}, "--frame and --time cannot both be given"},
        {{"-o", at("missing-folder/out.raw")}, "out.raw': No such file or directory"},
        {{"--count", "2", "--format", "raw", "-o", "/dev/full"},
         "'/dev/full': No space left on device"},
        // --help and --version refuse what any command line refuses, and
        // print nothing then.
        {{"--version", "extra"}, "unexpected argument 'extra': " + ONLY_OPTIONS},
        {{"--help", "extra"}, "unexpected argument 'extra': " + ONLY_OPTIONS},
        {{"extra", "--version"}, "unexpected argument 'extra': " + ONLY_OPTIONS},
        {{"--version", "--", "extra"}, "unexpected argument 'extra': " + ONLY_OPTIONS},
        {{"--help", "--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--version", "--frame", "x"}, WHOLE_FRAME + ", not 'x'"},
        {{"--help=x"}, "--help takes no value"},
        {{"--he=x"}, "--help takes no value"},
    };
    for (const auto& c : cases) {
        // With no third argument this starts the program. capture_here leaves the captured
        // standard output empty whatever happens, so only here does the check on it show that no
        // help or version text came out before the refusal.
        const std::string shown = expect_refused(c.args, c.reason);
        EXPECT_TRUE(files().empty()) << shown << " left a file behind";
    }
}

// The GNU conventions: a value joined to its option (--size=WxH, -oPATH)
// or in the next argument, -- ending the options, a long option by any
// start that no other option shares; every spelling --help lists is
// accepted, and the same command line in each spelling writes the same
// file.
TEST_F(CaptureTest, OptionsInEverySpellingAndTheGnuConventions) {
    // The cases ask for the same two frames and differ only in spelling; a.raw, written with full
    // names and separate values, is what the rest are compared with. The shortest usable starts
    // are --fr, because --f also begins --format, and --cou, because --co also begins --codec.
    const struct {
        std::vector<std::string> args;
        const char* name;
    } spellings[] = {
        {{"--frame", "7", "--count", "2", "--format", "raw", "-o", at("a.raw")}, "a.raw"},
        {{"--frame=7", "--count=2", "--format=raw", "--output=" + at("b.raw")}, "b.raw"},
        {{"--frame", "7", "--count", "2", "--format", "raw", "-o" + at("c.raw"), "--"}, "c.raw"},
        {{"--count", "2", "--frame", "7", "--output", at("d.raw"), "--format", "raw"}, "d.raw"},
        // Each option by its shortest start and by one a letter longer.
        {{"--fr", "7", "--cou", "2", "--fo=raw", "--o", at("e.raw")}, "e.raw"},
        {{"--fra=7", "--coun", "2", "--for", "raw", "--ou=" + at("f.raw")}, "f.raw"},
    };
    for (const auto& s : spellings) {
        const ProcessResult r = capture_here(s.args);
        ASSERT_EQ(r.exit_status, 0) << s.name << ": " << r.err;
    }
    const std::string first = read_file(at("a.raw"));
    ASSERT_EQ(first.size(), 2u * N);
    // Ties the common content to the effect itself; without this the files could agree with each
    // other and all be wrong.
    EXPECT_EQ(std::memcmp(first.data(), expected_frame(effect::time_after_frames(7)).data(), N), 0);
    for (const char* name : {"b.raw", "c.raw", "d.raw", "e.raw", "f.raw"}) {
        EXPECT_EQ(read_file(at(name)), first) << name;
    }
    // -o with a one-character value joined, and the path "-" so: standard
    // output; --time, --size and --rate by their starts too.
    const fs::path working_folder = fs::current_path();
    // The joined value "a" is a relative path, so the working folder is moved to the test's own
    // for this one capture. It is moved back before anything is asserted, so that a failure
    // doesn't leave the later tests in the wrong place.
    fs::current_path(folder);
    const ProcessResult one_letter = capture_here({"--frame", "7", "-oa"});
    fs::current_path(working_folder);
    ASSERT_EQ(one_letter.exit_status, 0) << one_letter.err;
    // A path without an extension gives a PNG. Its signature has the letters PNG in bytes 1 to 3,
    // after a first byte that is not text.
    EXPECT_EQ(read_file(at("a")).substr(1, 3), "PNG");
    // Needs the real program, since capture_here doesn't collect standard output.
    const ProcessResult to_stdout =
        run_capture({"--frame", "7", "--count", "2", "--form", "raw", "-o-"});
    ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
    EXPECT_TRUE(to_stdout.out == first);
    const char* const starts[] = {
        "tilewave-capture", "--ti", "5", "--si", "640x480", "--r", "25", "-o", "x.mkv"};
    // Only parsed, so x.mkv is never created. The 9 is the number of entries in starts, the
    // program name included.
    const capture::ParsedOptions by_starts = capture::parse_options(9, starts);
    EXPECT_EQ(by_starts.error, "");
    EXPECT_TRUE(by_starts.options.start_at_time && by_starts.options.start_time == 5.0f);
    EXPECT_EQ(by_starts.options.width, 640);
    EXPECT_EQ(by_starts.options.rate.num, 25);

    // -- ends the options: what follows is no option, and there are no other
    // arguments; --version and --help take no value; a start that two
    // options share is refused, naming both.
    const std::vector<Refused> refused = {
        {{"-o", at("x.png"), "--", "--count"}, "unexpected argument '--count': " + ONLY_OPTIONS},
        {{"-o", at("x.png"), "--", "-o.png"}, "unexpected argument '-o.png': " + ONLY_OPTIONS},
        {{"--", "-o", at("x.png")}, "unexpected argument '-o': " + ONLY_OPTIONS},
        {{"-o", at("x.png"), "extra"}, "unexpected argument 'extra': " + ONLY_OPTIONS},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{"--vers=1"}, "--version takes no value"},
        {{"-hx"}, "unknown option '-hx' (see --help)"},
        {{"--output"}, "--output needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"-o", ""}, "-o needs a path, or - for standard output"},
        {{"--output="}, "-o needs a path, or - for standard output"},
        {{"--f", "1", "-o", at("x.png")},
         "ambiguous option '--f': --frame or --format (see --help)"},
        {{"--f=raw", "-o", at("x.png")},
         "ambiguous option '--f=raw': --frame or --format (see --help)"},
        {{"--co", "1", "-o", at("x.png")},
         "ambiguous option '--co': --count or --codec (see --help)"},
        {{"--frames", "1", "-o", at("x.png")}, "unknown option '--frames' (see --help)"},
        {{"--=1", "-o", at("x.png")}, "unknown option '--=1' (see --help)"},
        {{"--fr", "1", "--frame", "2", "-o", at("x.png")}, "--frame is given twice"},
    };
    for (const auto& c : refused) {
        const std::string shown = expect_refused(c.args, c.reason, capture_here);
        // The seven are a.raw to f.raw and the file "a" written above; a change in how many
        // captures succeed earlier in this test changes this number.
        EXPECT_EQ(files().size(), 7u) << shown << " left a file behind";
    }
    const char* const help_argv[][2] = {
        {"tilewave-capture", "-h"}, {"tilewave-capture", "--help"}, {"tilewave-capture", "--h"}};
    for (const auto& argv : help_argv) {
        EXPECT_TRUE(capture::parse_options(2, argv).options.help) << argv[1];
    }
    // The first of --help and --version given is the one done.
    const char* const both[] = {"tilewave-capture", "--vers", "--help"};
    // The later --help must leave its own flag unset, so that at most one of the two is acted on.
    EXPECT_TRUE(capture::parse_options(3, both).options.version);
    EXPECT_FALSE(capture::parse_options(3, both).options.help);
}

// The accepted edge of every bound is accepted: the last frame number, the
// time where the effect stands still, the largest count, the smallest and
// the largest size and rate. The cheap ones are written too.
TEST_F(CaptureTest, TheEdgesOfEveryBoundAreAccepted) {
    // These are only parsed, so the relative paths are never written. The largest count needs %d
    // in its path because it asks for more than one PNG. The rates test both ends in each
    // notation: 1000000/1000 is exactly 1000, while 999999/1000 and 1001/1000 lie just inside, at
    // 999.999 and 1.001.
    const std::vector<std::vector<std::string>> accepted = {
        {"--frame", "9223372036854775807", "-o", "x.png"},
        {"--frame", "0", "-o", "x.png"},
        {"--time", "262144", "-o", "x.png"},
        {"--time", "0", "-o", "x.png"},
        {"--count", "2147483647", "-o", "f-%d.png"},
        {"--count", "1", "-o", "x.png"},
        {"--size", "320x240", "-o", "x.png"},
        {"--size", "321x240", "-o", "x.png"},
        {"--size", "320x241", "-o", "x.gif"},
        {"--size", "7679x4319", "-o", "x.png"},
        {"--size", "7680x4320", "-o", "x.png"},
        {"--time", "262143.999", "-o", "x.png"},
        {"--time", "0.001", "-o", "x.png"},
        {"--size", "7680x4320", "-o", "x.gif"},
        {"--size", "320x200", "-o", "x.gif"},
#ifdef TILEWAVE_VIDEO
        {"--size", "7680x4320", "-o", "x.mp4"},
        {"--size", "7680x4320", "-o", "x.webm"},
        {"--size", "7680x4320", "-o", "x.mkv"},
        {"--size", "320x240", "-o", "x.mp4"},
        {"--size", "321x241", "-o", "x.mkv"},
        {"--rate", "1", "-o", "x.mkv"},
        {"--rate", "1000", "-o", "x.mkv"},
        {"--rate", "1000/1", "-o", "x.mkv"},
        {"--rate", "1000000/1000", "-o", "x.mkv"},
        {"--rate", "999.999", "-o", "x.mkv"},
        {"--rate", "1.000", "-o", "x.mkv"},
        {"--rate", "1.001", "-o", "x.mkv"},
        {"--rate", "1001/1000", "-o", "x.mkv"},
        {"--rate", "999999/1000", "-o", "x.mkv"},
#endif
    };
    for (const auto& args : accepted) {
        // argv points into the strings of args, which stay in place until the parse is done.
        std::vector<const char*> argv = {"tilewave-capture"};
        std::string shown;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
            shown += " " + a;
        }
        const capture::ParsedOptions parsed =
            capture::parse_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.error, "") << shown;
    }
    const char* const largest[] = {"tilewave-capture", "--count", "2147483647", "-o", "f-%d.png"};
    // Accepting the count isn't enough: the value must also arrive without wrapping.
    EXPECT_EQ(capture::parse_options(5, largest).options.count, 2147483647);

    ASSERT_EQ(capture_here({"--time", "262144", "-o", at("still.raw")}).exit_status, 0);
    // The length is given because a frame may contain zero bytes, which would otherwise end the
    // string early.
    EXPECT_EQ(read_file(at("still.raw")),
              std::string(reinterpret_cast<const char*>(expected_frame(262144.0f).data()), N));
    ASSERT_EQ(capture_here({"--size", "320x240", "-o", at("small.gif")}).exit_status, 0);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(at("small.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // The smallest scaled size keeps the width and stretches 200 lines by 6/5 to 240, the 4:3
    // shape in square pixels.
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 240);
    DGifCloseFile(gif, &error);
}

// The streaming formats go to standard output as they go into a file.
TEST_F(CaptureTest, StreamsGoToStandardOutputAsIntoAFile) {
    // PNG is absent because it is refused on standard output. The file is named just "f", so
    // --format alone decides what goes into it.
    for (const char* format : {"gif", "y4m", "raw"}) {
        const std::vector<std::string> start = {"--time", "9", "--count", "3", "--format", format};
        std::vector<std::string> to_file = start;
        to_file.insert(to_file.end(), {"-o", at("f")});
        ASSERT_EQ(capture_here(to_file).exit_status, 0) << format;
        std::vector<std::string> to_stdout = start;
        to_stdout.insert(to_stdout.end(), {"-o", "-"});
        // The file came from the library in this process and this stream comes from the program,
        // so the comparison also shows that the two ways of running agree.
        const ProcessResult r = run_capture(to_stdout);
        ASSERT_EQ(r.exit_status, 0) << format << ": " << r.err;
        // Messages must stay off the standard error of a successful run and, by the comparison
        // below, out of the data.
        EXPECT_EQ(r.err, "") << format;
        EXPECT_TRUE(r.out == read_file(at("f"))) << format;
    }
}

TEST_F(CaptureTest, ProgressOnlyWhenStandardErrorIsATerminal) {
    const std::vector<std::string> args = {"--count", "300", "--format",
                                           "raw",     "-o",  at("frames.raw")};
    const ProcessResult quiet = run_capture(args);
    ASSERT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.err, "") << "no progress into a pipe";
    // The half of the test that needs no terminal has already run by now; only the rest is skipped
    // where the tool isn't installed.
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "no script(1) to give the capture a terminal";
    }
    std::string command = CAPTURE_PROGRAM;
    for (const std::string& a : args) {
        // script hands the command to a shell, so each argument is quoted to keep a path with
        // spaces in one piece.
        command += " '" + a + "'";
    }
    // script runs the command on a pseudo-terminal; -e passes on its exit status and -q drops
    // script's own banner. A terminal has a single stream, so the progress written to standard
    // error turns up in shown.out.
    const ProcessResult shown = run_process({"/usr/bin/script", "-qefc", command, "/dev/null"});
    ASSERT_EQ(shown.exit_status, 0) << shown.out;
    // The carriage return puts each update over the one before. Looking for 300 of 300 makes sure
    // that the last frame is reported too.
    EXPECT_NE(shown.out.find("\rtilewave-capture: frame 300 of 300, "), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find(" frames a second"), std::string::npos) << shown.out;
}

TEST_F(CaptureTest, HelpAndFormatFromTheExtension) {
    const ProcessResult help = run_capture({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("usage: tilewave-capture", 0), 0u);

    // The extension is matched without regard to case, and with no --count a single frame of 64000
    // bytes is written.
    ASSERT_EQ(capture_here({"-o", at("x.RAW")}).exit_status, 0);
    EXPECT_EQ(fs::file_size(at("x.RAW")), static_cast<std::uintmax_t>(N));
    ASSERT_EQ(capture_here({"-o", at("x.y4m")}).exit_status, 0);
    EXPECT_EQ(read_file(at("x.y4m")).rfind("YUV4MPEG2 ", 0), 0u);
    ASSERT_EQ(capture_here({"-o", at("noextension")}).exit_status, 0);
    EXPECT_EQ(read_file(at("noextension")).substr(1, 3), "PNG");
    // An existing file is replaced whole.
    ASSERT_EQ(capture_here({"--count", "2", "-o", at("x.RAW")}).exit_status, 0);
    // The first capture left 64000 bytes here. Two frames must give 128000; adding to the old file
    // would give 192000.
    EXPECT_EQ(fs::file_size(at("x.RAW")), static_cast<std::uintmax_t>(2 * N));
}

} // namespace

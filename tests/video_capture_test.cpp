#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "picture/refresh_clock.h"
#include "reference/literal_frame.h"
#include "tests/capture_run.h"
#include "tests/support/process.h"
#include "tests/support/scaled_reference.h"
#include "tests/support/video_decode.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using reference::indices_after;
using reference::scaled_after;

class VideoCaptureTest : public TestFolder {};

// MP4 and WebM default to 60 frames a second, Matroska to one frame a
// refresh, 70.086; each container holds its own codec or the one --codec
// names, with the BT.709 colour tags (the grey FFV1 has no matrix).
TEST_F(VideoCaptureTest, EachContainerHoldsItsFramesAtTheRateAndSize) {
    const std::string yuv = "bt709/bt709/bt709";
    const std::string grey = "bt709/bt709/unknown";
    const struct {
        std::string name;
        std::vector<std::string> extra;
        std::string codec, pixel_format, range, tags;
        int width, height, aspect_num, aspect_den, time_base_den;
        double fps;
    } cases[] = {
        // clang-format off
        {"a.mp4", {"--size", "640x480"}, "h264", "yuv420p", "tv", yuv, 640, 480, 1, 1, 15360, 60.0},
        {"a.webm", {"--size", "640x480"}, "vp9", "yuv420p", "tv", yuv, 640, 480, 1, 1, 1000, 60.0},
        {"a.mkv", {}, "ffv1", "gray", "pc", grey, 1440, 1080, 1, 1, 1000, 70.086},
        {"b.mkv", {"--size", "321x241"}, "ffv1", "gray", "pc", grey, 321, 241, 1, 1, 1000, 70.086},
        {"n.mp4", {"--size", "320x200"}, "h264", "yuv420p", "tv", yuv, 320, 200, 5, 6, 15360, 60.0},
        {"n.webm", {"--size", "320x200"}, "vp9", "yuv420p", "tv", yuv, 320, 200, 5, 6, 1000, 60.0},
        {"n.mkv", {"--size", "320x200"}, "ffv1", "gray", "pc", grey, 320, 200, 5, 6, 1000, 70.086},
        {"r.mp4", {"--size", "320x200", "--rate", "70.086"}, "h264", "yuv420p", "tv", yuv,
         320, 200, 5, 6, 35043, 70.086},
        {"r.mkv", {"--size", "320x200", "--rate", "60"}, "ffv1", "gray", "pc", grey,
         320, 200, 5, 6, 1000, 60.0},
        {"v.mp4", {"--codec", "av1", "--size", "640x480"}, "av1", "yuv420p", "tv", yuv,
         640, 480, 1, 1, 15360, 60.0},
        {"v.webm", {"--codec", "av1", "--size", "640x480"}, "av1", "yuv420p", "tv", yuv,
         640, 480, 1, 1, 1000, 60.0},
        {"v.mkv", {"--codec", "av1", "--size", "320x200"}, "av1", "yuv420p", "tv", yuv,
         320, 200, 5, 6, 1000, 70.086},
        {"p.mp4", {"--codec", "vp9", "--size", "320x240"}, "vp9", "yuv420p", "tv", yuv,
         320, 240, 1, 1, 15360, 60.0},
        {"h.mkv", {"--codec", "h264", "--size", "320x240"}, "h264", "yuv420p", "tv", yuv,
         320, 240, 1, 1, 1000, 70.086},
        {"d.mkv", {"--codec", "ffv1", "--size", "320x240"}, "ffv1", "gray", "pc", grey,
         320, 240, 1, 1, 1000, 70.086},
        {"d.webm", {"--codec", "vp9", "--size", "320x240"}, "vp9", "yuv420p", "tv", yuv,
         320, 240, 1, 1, 1000, 60.0},
        // clang-format on
    };
    const int effect_frames = 24;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--count", std::to_string(effect_frames), "-o",
                                         at(c.name)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProcessResult r = capture_here(args);
        ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        const DecodedVideo v = decode_video(at(c.name), {});
        ASSERT_TRUE(v.ok) << c.name << ": " << v.error;
        EXPECT_EQ(v.codec, c.codec) << c.name;
        EXPECT_EQ(v.pixel_format, c.pixel_format) << c.name;
        EXPECT_EQ(v.color_range, c.range) << c.name;
        EXPECT_EQ(v.color_tags, c.tags) << c.name;
        EXPECT_EQ(v.width, c.width) << c.name;
        EXPECT_EQ(v.height, c.height) << c.name;
        // Matroska leaves out a square aspect (0:1, unknown, reads as square)
        // and holds another as a display size in whole pixels (267 x 200).
        const double aspect =
            v.aspect_num == 0 ? 1.0 : static_cast<double>(v.aspect_num) / v.aspect_den;
        EXPECT_NEAR(aspect, static_cast<double>(c.aspect_num) / c.aspect_den, 0.002) << c.name;
        // MP4 holds the rate exactly, Matroska the frame duration in ns.
        ASSERT_GT(v.rate_den, 0) << c.name;
        EXPECT_NEAR(static_cast<double>(v.rate_num) / v.rate_den, c.fps, 1e-4) << c.name;
        EXPECT_EQ(v.time_base_num, 1) << c.name;
        EXPECT_EQ(v.time_base_den, c.time_base_den) << c.name;
        // As many frames as the effect's 24 refreshes last, rounded.
        const auto count = static_cast<std::size_t>(
            std::lround(effect_frames / platform::refresh::REFRESH_HZ * c.fps));
        ASSERT_EQ(v.pts.size(), count) << c.name;
        for (std::size_t k = 0; k < count; ++k) {
            const double start = static_cast<double>(k) / c.fps * c.time_base_den;
            EXPECT_LE(std::abs(static_cast<double>(v.pts[k]) - start), 0.5)
                << c.name << " frame " << k;
        }
    }
}

// Lossless: every grey of the scaled frame comes back as the model of the
// drawing has it, at the native size, at an exact multiple (1600 x 1200:
// 5 x 6, pure nearest-neighbour), at a fitted size with bars and at one
// whose factors differ and are not whole (1100 x 700: 2.92 and 3.5).
TEST_F(VideoCaptureTest, FfvFramesAreTheModelledPictures) {
    const std::uint64_t first = 2000;
    const struct { int w, h; } sizes[] = {{320, 200}, {1600, 1200}, {1000, 600}, {1100, 700}};
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const std::string path = at(size + ".mkv");
        const ProcessResult r = capture_here(
            {"--frame", std::to_string(first), "--count", "3", "--size", size, "-o", path});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const DecodedVideo v = decode_video(path, {0, 2});
        ASSERT_TRUE(v.ok) << v.error;
        ASSERT_EQ(v.kept.size(), 2u) << size;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(reference::departures_from_model(first + 2 * i, s.w, s.h, v.kept[i],
                                                       "ffv1-" + size + "-" + std::to_string(i)),
                      "")
                << size << " frame " << 2 * i;
        }
    }
    // Spelled out: 320 x 200 is the frame itself, 1600 x 1200 each pixel as
    // a 5 x 6 block, and 1000 x 600 has a 100-pixel black bar on either side.
    const Bytes source = indices_after(first);
    const DecodedVideo native = decode_video(at("320x200.mkv"), {0});
    ASSERT_EQ(native.kept.size(), 1u);
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(native.kept[0][i], reference::displayed_grey(source[i])) << i;
    }
    const DecodedVideo exact = decode_video(at("1600x1200.mkv"), {0});
    ASSERT_EQ(exact.kept.size(), 1u);
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            ASSERT_EQ(exact.kept[0][y * 1600 + x],
                      reference::displayed_grey(source[y / 6 * 320 + x / 5]))
                << x << "," << y;
        }
    }
    const DecodedVideo fitted = decode_video(at("1000x600.mkv"), {0});
    ASSERT_EQ(fitted.kept.size(), 1u);
    for (int y = 0; y < 600; ++y) {
        for (int x : {0, 99, 900, 999}) {
            ASSERT_EQ(fitted.kept[0][y * 1000 + x], 0) << x << "," << y;
        }
    }
}

// H.264, VP9 and AV1 (read by libdav1d) at the default size and quality keep these single-pixel
// patterns: a wrong frame, aspect or blurred scale lands far below 32 dB.
// Their luma is limited range, 16 + 219 g / 255 for grey g: over the whole
// picture, a large area of known greys, the mean comes back within 0.25 of
// the model's, which a grey rounded the wrong way everywhere (0.4 off) is not.
TEST_F(VideoCaptureTest, LossyFramesKeepTheirGreysAndTheLimitedRangeLuma) {
    const std::uint64_t first = 2000;
    const int count = 24; // 21 frames at 60 frames a second
    const std::set<int> checked = {0, 7, 12, 20};
    const struct {
        const char* name;
        std::vector<std::string> extra;
    } clips[] = {{"a.mp4", {}},
                 {"a.webm", {}},
                 {"v.mp4", {"--codec", "av1"}},
                 {"v.webm", {"--codec", "av1"}}};
    for (const auto& [name, extra] : clips) {
        std::vector<std::string> args = {
            "--frame", std::to_string(first), "--count", std::to_string(count), "-o", at(name)};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult r = capture_here(args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const DecodedVideo v = decode_video(at(name), checked);
        ASSERT_TRUE(v.ok) << v.error;
        EXPECT_EQ(v.decoder, v.codec == "av1" ? "libdav1d" : v.codec) << name;
        ASSERT_EQ(v.kept.size(), checked.size()) << name;
        auto frame = checked.begin();
        for (std::size_t i = 0; i < v.kept.size(); ++i, ++frame) {
            const auto shown =
                static_cast<std::uint64_t>(*frame / 60.0 * platform::refresh::REFRESH_HZ);
            const reference::ModelledPicture model = scaled_after(first + shown, 1440, 1080);
            const double db = psnr(reference::rounded(model), v.kept[i]);
            EXPECT_GE(db, 32.0) << name << " frame " << *frame;
            double luma = 0.0;
            for (const double g : model.grey) {
                luma += 16.0 + 219.0 * g / 255.0;
            }
            luma /= static_cast<double>(model.grey.size());
            EXPECT_NEAR(v.mean_luma[i], luma, 0.25) << name << " frame " << *frame;
        }
    }
}

// --rate at the effect's real speed: 10 s of effect time (701 refreshes) at
// 60 frames a second stays 10 s within one output frame, and each frame
// shows the refresh on screen when it starts; above the refresh rate frames
// repeat.
TEST_F(VideoCaptureTest, RateKeepsTheRealDuration) {
    const struct {
        std::string rate;
        double fps;
        int count;
        std::size_t frames;
        std::set<int> checked;
    } cases[] = {{"60", 60.0, 701, 600, {0, 1, 2, 300, 599}},
                 {"140", 140.0, 4, 8, {0, 1, 2, 3, 4, 5, 6, 7}}};
    for (const auto& c : cases) {
        const std::string path = at("r" + c.rate + ".mkv");
        const ProcessResult r = capture_here({"--rate", c.rate, "--count", std::to_string(c.count),
                                              "--size", "320x200", "-o", path});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const DecodedVideo v = decode_video(path, c.checked);
        ASSERT_TRUE(v.ok) << v.error;
        ASSERT_GT(v.rate_den, 0);
        EXPECT_NEAR(static_cast<double>(v.rate_num) / v.rate_den, c.fps, 1e-4) << c.rate;
        const double effect_seconds = c.count / platform::refresh::REFRESH_HZ;
        const double video_seconds = static_cast<double>(v.pts.size()) / c.fps;
        EXPECT_LE(std::abs(video_seconds - effect_seconds), 1.0 / c.fps)
            << v.pts.size() << " frames for " << effect_seconds << " s";
        ASSERT_EQ(v.pts.size(), c.frames) << c.rate;
        EXPECT_NEAR(static_cast<double>(v.pts.back()), (c.frames - 1) * 1000.0 / c.fps, 0.5);
        ASSERT_EQ(v.kept.size(), c.checked.size());
        auto k = c.checked.begin();
        for (std::size_t i = 0; i < v.kept.size(); ++i, ++k) {
            const auto shown =
                static_cast<std::uint64_t>(*k / c.fps * platform::refresh::REFRESH_HZ);
            EXPECT_EQ(reference::departures_from_model(shown, 320, 200, v.kept[i], "rate"), "")
                << c.rate << " fps, output frame " << *k << " (effect frame " << shown << ")";
        }
    }
}

// The edges of the video rates, written: the lowest and the highest, each
// frame the one on screen when it starts.
TEST_F(VideoCaptureTest, TheEdgesOfTheRatesAreWritten) {
    const struct {
        std::vector<std::string> args;
        int width, height;
        double fps;
        std::size_t frames;
    } cases[] = {
        {{"--rate", "1", "--count", "211", "--size", "320x200"}, 320, 200, 1.0, 3},
        {{"--rate", "1000", "--count", "2", "--size", "320x200"}, 320, 200, 1000.0, 29},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", at("edge.mkv")});
        const ProcessResult r = capture_here(args);
        ASSERT_EQ(r.exit_status, 0) << args[1] << ": " << r.err;
        const DecodedVideo v = decode_video(at("edge.mkv"), {0});
        ASSERT_TRUE(v.ok) << v.error;
        EXPECT_EQ(v.width, c.width) << args[1];
        EXPECT_EQ(v.height, c.height) << args[1];
        ASSERT_EQ(v.pts.size(), c.frames) << args[1];
        // Frame k at k / rate seconds, within half a tick of the time base.
        ASSERT_GT(v.time_base_den, 0);
        const double tick = static_cast<double>(v.time_base_num) / v.time_base_den;
        for (std::size_t k = 0; k < v.pts.size(); ++k) {
            EXPECT_LE(std::abs(static_cast<double>(v.pts[k]) * tick - k / c.fps), tick / 2)
                << args[1] << " frame " << k;
        }
        ASSERT_EQ(v.kept.size(), 1u);
        EXPECT_EQ(reference::departures_from_model(0, 320, 200, v.kept[0], "edge"), "");
    }
}

// The top-level boxes of an MP4 file, in order: four bytes of size (1: a
// 64-bit size follows the type), four of type.
std::vector<std::string> mp4_boxes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<std::string> boxes;
    std::uint8_t head[16];
    for (long at = 0;
         f != nullptr && std::fseek(f, at, SEEK_SET) == 0 && std::fread(head, 1, 16, f) == 16;) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | head[i];
        }
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | head[i];
            }
        }
        boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        if (size < 8) {
            break;
        }
        at += static_cast<long>(size);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return boxes;
}

// Ready to stream and to seek: the MP4's index (moov) ahead of its frames
// (mdat), so that a player starts before the whole file is in, and a
// keyframe at least every 2 s in MP4 and WebM, 5 s of each here.
TEST_F(VideoCaptureTest, MpFourHasItsIndexFirstAndEveryClipAKeyframeEveryTwoSeconds) {
    const struct {
        std::string name;
        std::vector<std::string> extra;
        double fps;
    } cases[] = {
        {"a.mp4", {}, 60.0},
        {"a.webm", {}, 60.0},
        {"b.mp4", {"--rate", "30000/1001"}, 30000.0 / 1001.0}, // 59 frames: 1.97 s
        {"b.webm", {"--rate", "25"}, 25.0},
        {"v.mp4", {"--codec", "av1"}, 60.0},
        {"v.webm", {"--codec", "av1", "--rate", "25"}, 25.0},
        {"w.mp4", {"--codec", "av1", "--rate", "30000/1001"}, 30000.0 / 1001.0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--count", "351", "--size", "320x240", "-o", at(c.name)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProcessResult r = capture_here(args);
        ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        const DecodedVideo v = decode_video(at(c.name), {});
        ASSERT_TRUE(v.ok) << c.name << ": " << v.error;
        ASSERT_GT(v.time_base_num, 0);
        const double seconds = static_cast<double>(v.time_base_num) / v.time_base_den;
        ASSERT_FALSE(v.key_pts.empty()) << c.name;
        EXPECT_EQ(v.key_pts.front(), v.pts.front()) << c.name << ": the first frame is a keyframe";
        std::vector<std::int64_t> keys = v.key_pts;
        std::sort(keys.begin(), keys.end());
        keys.push_back(v.pts.back() + 1); // the end: the last keyframe within 2 s of it too
        const double frame = 1.0 / c.fps;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            EXPECT_LE((keys[i] - keys[i - 1]) * seconds, 2.0 + frame / 2)
                << c.name << ": keyframes at " << keys[i - 1] * seconds << " s and "
                << keys[i] * seconds << " s";
        }
        EXPECT_GE(v.pts.size() * frame, 4.9) << c.name;
        if (c.name.ends_with(".mp4")) {
            const std::vector<std::string> boxes = mp4_boxes(at(c.name));
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov") - boxes.begin();
            const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat") - boxes.begin();
            ASSERT_LT(mdat, static_cast<std::ptrdiff_t>(boxes.size())) << c.name;
            EXPECT_LT(moov, mdat) << c.name << ": the index is not ahead of the frames";
            EXPECT_EQ(boxes.front(), "ftyp") << c.name;
        }
    }
}

// WebM is encoded in chunks of 2 s, several at once (one encoder a core,
// as far as the chunks and the memory go: 2 on a 2-core machine, 3 here on
// more): the file is still one stream, every frame in its place with no gap
// or repeat and a keyframe opening each chunk, and a player seeking to any
// time lands on the frame of that time, from the keyframe at or before it,
// whichever encoder made it.
TEST_F(VideoCaptureTest, ChunkedWebmIsOneStreamThatSeeksToEachFrame) {
    const std::uint64_t first = 2000;
    const int frames = 360; // 421 effect frames: 6 s at 60 frames a second
    const std::string clip = at("chunks.webm");
    const ProcessResult r = capture_here(
        {"--frame", std::to_string(first), "--count", "421", "--size", "320x240", "-o", clip});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::set<int> every;
    for (int k = 0; k < frames; ++k) {
        every.insert(k);
    }
    const DecodedVideo v = decode_video(clip, every);
    ASSERT_TRUE(v.ok) << v.error;
    ASSERT_EQ(v.time_base_den / v.time_base_num, 1000);
    const auto pts_of = [](int k) { return std::llround(k * 1000.0 / 60.0); };
    const auto model_of = [&](int k) {
        const auto shown = static_cast<std::uint64_t>(k / 60.0 * platform::refresh::REFRESH_HZ);
        return reference::rounded(scaled_after(first + shown, 320, 240));
    };
    ASSERT_EQ(v.pts.size(), static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        ASSERT_EQ(v.pts[static_cast<std::size_t>(k)], pts_of(k)) << "frame " << k;
        EXPECT_GE(psnr(model_of(k), v.kept[static_cast<std::size_t>(k)]), 30.0) << "frame " << k;
    }
    EXPECT_EQ(v.key_pts, (std::vector<std::int64_t>{pts_of(0), pts_of(120), pts_of(240)}));
    // The frames on either side of each chunk's start and end, and a
    // second into each chunk.
    for (const int k : {0, 1, 60, 119, 120, 121, 180, 239, 240, 300, 359}) {
        const DecodedVideo seeked = seek_video(clip, k / 60.0);
        ASSERT_TRUE(seeked.ok) << "seeking to frame " << k << ": " << seeked.error;
        ASSERT_FALSE(seeked.kept.empty());
        EXPECT_EQ(seeked.pts.back(), pts_of(k)) << "seeking to frame " << k;
        ASSERT_FALSE(seeked.key_pts.empty());
        EXPECT_EQ(seeked.key_pts.front(), pts_of(k / 120 * 120))
            << "seeking to frame " << k << " starts from another keyframe";
        EXPECT_EQ(seeked.kept.front(), v.kept[static_cast<std::size_t>(k)])
            << "seeking to frame " << k << " shows another picture";
    }
}

// An MP4 goes back to write its index: a FIFO without a reader (opening it
// would wait for one), a link to it, a character device and a link to
// standard output (a pipe here) are refused at once, with the hint, before
// anything is opened for writing.
TEST_F(VideoCaptureTest, MpFourRefusesTargetsItCannotGoBackIn) {
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", at("to-fifo"));
    fs::create_symlink("/proc/self/fd/1", at("stdout"));
    for (const std::string& target :
         {at("fifo"), at("to-fifo"), std::string("/dev/null"), at("stdout")}) {
        for (const char* codec : {"h264", "av1"}) {
            const auto start = std::chrono::steady_clock::now();
            const ProcessResult r = run_process({CAPTURE_PROGRAM, "--count", "700", "--format",
                                                 "mp4", "--codec", codec, "-o", target},
                                                20.0);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(r.exit_status, 2) << target;
            // The path (cut short in the middle) and the hint, on one line.
            const std::string name = fs::path(target).filename().string();
            EXPECT_TRUE(r.err.starts_with("tilewave-capture: '/") &&
                        r.err.ends_with(name +
                                        "': mp4 needs a regular file to write its index into: "
                                        "give a file, or use webm or mkv\n") &&
                        std::count(r.err.begin(), r.err.end(), '\n') == 1)
                << r.err;
            EXPECT_EQ(r.out, "") << target;
            EXPECT_LT(took.count(), 2.0) << target;
        }
    }
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

// The program itself: the stream on standard output, nothing on standard
// error, whichever the codec.
TEST_F(VideoCaptureTest, MatroskaAndWebmStreamToStandardOutput) {
    for (const std::string codec : {"", "av1"}) {
        for (const char* format : {"mkv", "webm"}) {
            std::vector<std::string> args = {"--count",  "5",    "--size", "640x480",
                                             "--format", format, "-o",     "-"};
            if (!codec.empty()) {
                args.insert(args.end(), {"--codec", codec});
            }
            const ProcessResult r = run_capture(args);
            ASSERT_EQ(r.exit_status, 0) << format << ": " << r.err;
            EXPECT_EQ(r.err, "") << format << " " << codec << ": the encoder's own lines show";
            const std::string path = at(codec + "out." + format);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(r.out.data(), 1, r.out.size(), f);
            std::fclose(f);
            const DecodedVideo v = decode_video(path, {});
            ASSERT_TRUE(v.ok) << format << ": " << v.error;
            EXPECT_EQ(v.pts.size(), format == std::string("mkv") ? 5u : 4u)
                << format; // at 70.086, 60
            EXPECT_EQ(v.width, 640) << format;
            EXPECT_EQ(v.codec,
                      codec.empty() ? (format == std::string("mkv") ? "ffv1" : "vp9") : codec);
        }
    }
}

TEST_F(VideoCaptureTest, BadInputSaysWhyAndLeavesNoFile) {
    const std::string bad_size =
        "--size must be WxH from 320x240 to 7680x4320, or 320x200 for the frame as it is, not ";
    const std::string y4m_and_raw =
        "--size is for png, gif, mp4, webm and mkv: y4m and raw hold the 320 x 200 frame";
    const std::string bad_rate =
        "--rate must be from 1 to 1000 frames a second, as 60, 29.97 or 30000/1001, not ";
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--size", "640x480", "-o", at("a.raw")}, y4m_and_raw},
        {{"--size", "640x480", "-o", at("a.y4m")}, y4m_and_raw},
        {{"--size", "319x240", "-o", at("a.mkv")}, bad_size + "'319x240'"},
        {{"--size", "320x239", "-o", at("a.mkv")}, bad_size + "'320x239'"},
        {{"--size", "7681x4320", "-o", at("a.mkv")}, bad_size + "'7681x4320'"},
        {{"--size", "7680x4321", "-o", at("a.mkv")}, bad_size + "'7680x4321'"},
        {{"--size", "640", "-o", at("a.mkv")}, bad_size + "'640'"},
        {{"--size", "640x", "-o", at("a.mkv")}, bad_size + "'640x'"},
        {{"--size", "640x480x2", "-o", at("a.mkv")}, bad_size + "'640x480x2'"},
        {{"--size", "640x480", "--size", "640x480", "-o", at("a.mkv")}, "--size is given twice"},
        {{"--size", "1441x1080", "-o", at("a.mp4")},
         "mp4 needs an even width and height, not 1441x1080"},
        {{"--size", "1440x1081", "-o", at("a.webm")},
         "webm needs an even width and height, not 1440x1081"},
        {{"--rate", "0", "-o", at("a.mkv")}, bad_rate + "'0'"},
        {{"--rate", "0.999", "-o", at("a.mkv")}, bad_rate + "'0.999'"},
        {{"--rate", "1000.001", "-o", at("a.mkv")}, bad_rate + "'1000.001'"},
        {{"--rate", "1/0", "-o", at("a.mkv")}, bad_rate + "'1/0'"},
        {{"--rate", "29.9999", "-o", at("a.mkv")}, bad_rate + "'29.9999'"},
        {{"--rate", "-60", "-o", at("a.mkv")}, bad_rate + "'-60'"},
        {{"--rate", "60.", "-o", at("a.mkv")}, bad_rate + "'60.'"},
        {{"--rate", "60", "--rate", "50", "-o", at("a.mkv")}, "--rate is given twice"},
        {{"--rate", "60", "-o", at("a.gif")}, "--rate is for mp4, webm and mkv"},
        {{"--rate", "60", "-o", at("a.png")}, "--rate is for mp4, webm and mkv"},
        {{"--format", "mp4", "-o", "-"},
         "mp4 cannot be written to standard output: use a file, or webm or mkv"}, // mp4 to standard
                                                                                  // output
        {{"-o", "/dev/null", "--format", "mp4"},
         "'/dev/null': mp4 needs a regular file to write its index into"}, // nowhere to write an
                                                                           // index
        {{"--size", "320x200", "-o", "/dev/full", "--format", "mkv"},
         "'/dev/full': No space left on device"}, // write fails
        {{"--size", "320x200", "-o", "/dev/full", "--codec", "av1", "--format", "webm"},
         "'/dev/full': No space left on device"},
        {{"--codec", "av1", "-o", "/dev/null", "--format", "mp4"},
         "'/dev/null': mp4 needs a regular file to write its index into"},
    };
    for (const auto& c : cases) {
        const std::string shown = expect_refused(c.args, c.reason, capture_here);
        EXPECT_TRUE(fs::is_empty(folder)) << shown << " left a file behind";
    }
}

// A codec the container or its players do not carry is refused in one line
// that names the ones it does; --codec is for the video formats only. The
// accepted pairings are written in EachContainerHoldsItsFramesAtTheRateAndSize.
TEST_F(VideoCaptureTest, CodecsTheContainerDoesNotCarryAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--codec", "h264", "-o", at("a.webm")}, "webm carries vp9 or av1, not h264"},
        {{"--codec", "ffv1", "-o", at("a.webm")}, "webm carries vp9 or av1, not ffv1"},
        {{"--codec", "ffv1", "-o", at("a.mp4")}, "mp4 carries h264, av1 or vp9, not ffv1"},
        {{"--codec", "AV1", "-o", at("a.mp4")}, "unknown codec 'AV1': use h264, vp9, av1 or ffv1"},
        {{"--codec", "", "-o", at("a.mkv")}, "unknown codec '': use h264, vp9, av1 or ffv1"},
        {{"--codec", "av1", "-o", at("a.png")}, "--codec is for mp4, webm and mkv"},
        {{"--codec", "av1", "--format", "y4m", "-o", "-"}, "--codec is for mp4, webm and mkv"},
        {{"--codec", "av1", "--size", "321x241", "-o", at("a.mkv")},
         "mkv with av1 needs an even width and height, not 321x241"},
        {{"--codec", "av1", "--size", "640x481", "-o", at("a.mp4")},
         "mp4 with av1 needs an even width and height, not 640x481"},
    };
    for (const auto& c : cases) {
        const std::string shown = expect_refused(c.args, c.message, capture_here);
        const ProcessResult r = capture_here(c.args);
        EXPECT_EQ(r.err, "tilewave-capture: " + c.message + "\n") << shown;
        EXPECT_TRUE(fs::is_empty(folder)) << shown << " left a file behind";
    }
}

} // namespace

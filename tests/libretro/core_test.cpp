// The libretro core through its C entry points, loaded as a frontend loads
// it (dlopen): what it reports, the frame each run hands over against the
// independent per-pixel model, the silence it plays, its saved states, the
// keys that end it, and loading it again in the same process.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "reference/literal_frame.h"
#include "tests/libretro/core_host.h"

namespace {

using core_host::record;

// The frame the model gives for effect_time, as XRGB8888 greys.
std::vector<std::uint32_t> model_frame(float effect_time) {
    std::vector<std::uint8_t> image(64000);
    std::vector<std::uint8_t> indices(64000);
    reference::compose_frame(image.data(), indices.data(), effect_time);
    std::vector<std::uint32_t> pixels(64000);
    for (int i = 0; i < 64000; ++i) {
        const auto g = static_cast<std::uint32_t>(reference::displayed_grey(indices[i]));
        pixels[i] = g << 16 | g << 8 | g;
    }
    return pixels;
}

// The first pixel where the last frame handed over differs from the model's
// frame at effect_time, or "" when none does (the unused top byte aside).
std::string frame_difference(float effect_time) {
    const auto& r = record();
    if (r.width != 320 || r.height != 200 || r.frame.size() != 64000) {
        return "the frame is " + std::to_string(r.width) + " x " + std::to_string(r.height);
    }
    const auto model = model_frame(effect_time);
    for (int i = 0; i < 64000; ++i) {
        if ((r.frame[i] & 0xFFFFFFu) != model[i]) {
            char text[120];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %06x, the model's %06x", i % 320,
                          i / 320, r.frame[i] & 0xFFFFFFu, model[i]);
            return text;
        }
    }
    return "";
}

// The frame the n-th run shows (runs counted from 1): frame n - 1.
float time_of_run(long n) { return effect::time_after_frames(static_cast<std::uint64_t>(n - 1)); }

std::vector<unsigned char> state_with_time(const std::vector<unsigned char>& base, float time) {
    std::vector<unsigned char> state = base;
    std::uint32_t bits;
    std::memcpy(&bits, &time, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        state[12 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    return state;
}

class LibretroCore : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        core_ = core_host::open_core(LIBRETRO_CORE, error);
        ASSERT_NE(core_.handle, nullptr) << error;
        ASSERT_TRUE(core_host::start(core_));
    }
    void TearDown() override { core_host::close_core(core_); }

    void run(long count) {
        for (long i = 0; i < count; ++i) {
            core_.run();
        }
    }

    core_host::Core core_;
};

TEST_F(LibretroCore, ReportsTheModeGeometryAndRefreshWithoutContent) {
    const auto& r = record();
    EXPECT_TRUE(r.no_game);
    EXPECT_TRUE(r.pixel_format_set);
    EXPECT_EQ(r.pixel_format, RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_EQ(core_.api_version(), unsigned{RETRO_API_VERSION});

    retro_system_info info{};
    core_.get_system_info(&info);
    EXPECT_STREQ(info.library_name, "tilewave");
    EXPECT_STREQ(info.library_version, TILEWAVE_VERSION);
    EXPECT_FALSE(info.need_fullpath);

    retro_system_av_info av{};
    core_.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 200u);
    EXPECT_EQ(av.geometry.max_width, 320u);
    EXPECT_EQ(av.geometry.max_height, 200u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    // 25.175 MHz over 800 dots and 449 lines, in double.
    EXPECT_EQ(av.timing.fps, 25.175e6 / (800.0 * 449.0));
    EXPECT_GT(av.timing.sample_rate, 0.0);
}

TEST_F(LibretroCore, EachRunHandsOverTheNextFrameOfTheModel) {
    // The first frames, across a second, and on past the first wrap of the
    // scroll (64000 bytes at 300 a unit of time, about 14931 frames).
    const long checkpoints[] = {1, 2, 3, 71, 702, 14932};
    long done = 0;
    for (const long n : checkpoints) {
        run(n - done);
        done = n;
        ASSERT_EQ(record().frames, n);
        EXPECT_EQ(record().pitch, 1280u);
        EXPECT_EQ(frame_difference(time_of_run(n)), "") << "run " << n;
    }
    EXPECT_FALSE(record().shutdown);
}

TEST_F(LibretroCore, PlaysOneBatchOfSilenceARefreshAtItsRate) {
    retro_system_av_info av{};
    core_.get_system_av_info(&av);
    // 1007 refreshes last 1007 * 359200 / 25175000 = 14.368 s exactly.
    const long runs = 1007;
    run(runs);
    const auto& r = record();
    EXPECT_EQ(r.audio_batches, runs);
    EXPECT_EQ(r.audio_sample_calls, 0);
    const double expected = av.timing.sample_rate * 14.368;
    EXPECT_EQ(static_cast<double>(r.audio_samples), std::round(expected));
    const double per_refresh = av.timing.sample_rate / av.timing.fps;
    EXPECT_GE(static_cast<double>(r.last_audio_samples), std::floor(per_refresh));
    EXPECT_LE(static_cast<double>(r.last_audio_samples), std::ceil(per_refresh));
}

TEST_F(LibretroCore, AStateLoadedLaterShowsTheFramesAfterItAgain) {
    run(10);
    const auto state = core_host::save(core_);
    ASSERT_EQ(state.size(), core_.serialize_size());
    run(25);
    const auto later = record().frame;
    // Back to frame 10 (run 11 shows it), twice, as rewind goes back.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(core_.unserialize(state.data(), state.size()));
        run(1);
        EXPECT_EQ(frame_difference(time_of_run(11)), "") << "round " << round;
        run(24);
        EXPECT_EQ(record().frame, later) << "round " << round;
    }
    // Forward again, as run-ahead does: a state from the future.
    const auto ahead = core_host::save(core_);
    run(3);
    ASSERT_TRUE(core_.unserialize(state.data(), state.size()));
    ASSERT_TRUE(core_.unserialize(ahead.data(), ahead.size()));
    run(1);
    EXPECT_EQ(frame_difference(time_of_run(36)), "");
}

TEST_F(LibretroCore, RefusesATruncatedOrForeignStateAndRunsOn) {
    run(5);
    const auto state = core_host::save(core_);
    ASSERT_FALSE(state.empty());
    run(20);
    auto foreign_version = state;
    foreign_version[8] ^= 1;
    auto foreign_magic = state;
    foreign_magic[0] = 'T';
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::size_t size;
    } refused[] = {
        {"one byte short", state, state.size() - 1},
        {"empty", state, 0},
        {"another version", foreign_version, state.size()},
        {"another format", foreign_magic, state.size()},
        {"a negative time", state_with_time(state, -0.0142857f), state.size()},
        {"a time past the standstill", state_with_time(state, std::nextafter(262144.0f, 3e5f)),
         state.size()},
        {"no number", state_with_time(state, std::nanf("")), state.size()},
    };
    long runs = 25;
    for (const auto& c : refused) {
        EXPECT_FALSE(core_.unserialize(c.bytes.data(), c.size)) << c.what;
        run(1);
        ++runs;
        EXPECT_EQ(frame_difference(time_of_run(runs)), "") << "after " << c.what;
    }
    // The accepted edges: the standstill itself and time 0.
    ASSERT_TRUE(core_.unserialize(state_with_time(state, 262144.0f).data(), state.size()));
    run(1);
    EXPECT_EQ(frame_difference(262144.0f), "");
    ASSERT_TRUE(core_.unserialize(state_with_time(state, 0.0f).data(), state.size()));
    run(1);
    EXPECT_EQ(frame_difference(0.0f), "");
    // A state in a larger buffer is read from its start.
    auto padded = state;
    padded.resize(state.size() + 100, 0xAA);
    EXPECT_TRUE(core_.unserialize(padded.data(), padded.size()));
    run(1);
    EXPECT_EQ(frame_difference(time_of_run(6)), "");
}

TEST_F(LibretroCore, AKeyEndsItAndAModifierAloneDoesNot) {
    ASSERT_NE(record().keyboard, nullptr);
    run(3);
    record().keyboard(true, RETROK_LSHIFT, 0, RETROKMOD_SHIFT);
    record().keyboard(true, RETROK_CAPSLOCK, 0, 0);
    record().keyboard(false, RETROK_a, 'a', 0);
    run(1);
    EXPECT_FALSE(record().shutdown);
    EXPECT_EQ(frame_difference(time_of_run(4)), "");

    record().keyboard(true, RETROK_a, 'a', 0);
    run(1);
    EXPECT_TRUE(record().shutdown);
    // Text mode again: nothing of the effect on the display.
    EXPECT_EQ(record().frame, std::vector<std::uint32_t>(64000, 0u));
    EXPECT_TRUE(core_host::save(core_).empty());
    run(2);
    EXPECT_EQ(record().frame, std::vector<std::uint32_t>(64000, 0u));
    EXPECT_EQ(record().audio_batches, 7);
}

TEST_F(LibretroCore, AnyButtonOfTheFirstPadPressedWhileItRunsEndsIt) {
    // Held from the start (the button that launched it): nothing, until it
    // is released and pressed again.
    record().pad_buttons = 1u << RETRO_DEVICE_ID_JOYPAD_A;
    run(3);
    EXPECT_FALSE(record().shutdown);
    record().pad_buttons = 0;
    run(1);
    EXPECT_FALSE(record().shutdown);
    EXPECT_EQ(frame_difference(time_of_run(4)), "");
    record().pad_buttons = 1u << RETRO_DEVICE_ID_JOYPAD_R3;
    run(1);
    EXPECT_TRUE(record().shutdown);
}

TEST_F(LibretroCore, AFrameTheFrontendWillNotShowIsNotHandedOverButStillRuns) {
    run(5);
    // Run-ahead's hidden frames: audio only.
    record().audio_video_enable = 2;
    run(3);
    EXPECT_EQ(record().null_frames, 3);
    EXPECT_EQ(record().frames, 8);
    EXPECT_EQ(frame_difference(time_of_run(5)), "");
    record().audio_video_enable = 3;
    run(1);
    EXPECT_EQ(record().null_frames, 3);
    EXPECT_EQ(frame_difference(time_of_run(9)), "");
}

TEST_F(LibretroCore, ResetStartsAgainFromTheFirstFrame) {
    run(50);
    core_.reset();
    run(1);
    EXPECT_EQ(frame_difference(0.0f), "");
}

TEST(LibretroCoreLifetime, UnloadedAndLoadedAgainItStartsAfresh) {
    std::string error;
    auto core = core_host::open_core(LIBRETRO_CORE, error);
    ASSERT_NE(core.handle, nullptr) << error;
    ASSERT_TRUE(core_host::start(core));
    for (int i = 0; i < 40; ++i) {
        core.run();
    }
    core_host::close_core(core);
    // dlclose took it out of the process: nothing of it is left.
    EXPECT_EQ(dlopen(LIBRETRO_CORE, RTLD_NOW | RTLD_NOLOAD), nullptr);

    core = core_host::open_core(LIBRETRO_CORE, error);
    ASSERT_NE(core.handle, nullptr) << error;
    ASSERT_TRUE(core_host::start(core));
    core.run();
    EXPECT_EQ(frame_difference(0.0f), "");
    core_host::close_core(core);
}

TEST(LibretroCoreLifetime, DeinitWithTheDriverMidFrameEndsItCleanly) {
    std::string error;
    auto core = core_host::open_core(LIBRETRO_CORE, error);
    ASSERT_NE(core.handle, nullptr) << error;
    // Twice in one load of the module: deinit with no unload before it,
    // the driver waiting at its retrace with a frame composed.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(core_host::start(core));
        for (int i = 0; i < 7; ++i) {
            core.run();
        }
        core.deinit();
        ASSERT_TRUE(core_host::start(core));
        core.run();
        EXPECT_EQ(frame_difference(0.0f), "") << "round " << round;
        core.deinit();
    }
    dlclose(core.handle);
}

} // namespace

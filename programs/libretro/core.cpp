// tilewave as a libretro core: the effect's own driver on the libretro
// machine, one refresh for each frame the frontend runs, its state saved and
// restored between frames.
#include <libretro.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backends/libretro/libretro_machine.h"
#include "effect/effect.h"
#include "picture/refresh_clock.h"

namespace {

namespace refresh = platform::refresh;

// Silence at a rate the core states; a frame carries the samples of one
// refresh, AUDIO_RATE * 800 * 449 / 25175000 (684.87) on average, the
// remainder carried from frame to frame.
constexpr int AUDIO_RATE = 48'000;
constexpr std::int64_t AUDIO_NUMERATOR =
    std::int64_t{AUDIO_RATE} * refresh::DOTS_PER_LINE * refresh::LINES_PER_FRAME;
constexpr std::int64_t AUDIO_DENOMINATOR = refresh::DOT_CLOCK_HZ;
constexpr int MAX_FRAME_SAMPLES = static_cast<int>(AUDIO_NUMERATOR / AUDIO_DENOMINATOR) + 1;
const std::int16_t silence[2 * MAX_FRAME_SAMPLES] = {};

// A saved state: "tilewave", the format's version, the effect_time of the
// frame the next run presents (IEEE single, bits little-endian).
constexpr char STATE_MAGIC[8] = {'t', 'i', 'l', 'e', 'w', 'a', 'v', 'e'};
constexpr std::uint32_t STATE_VERSION = 1;
constexpr std::size_t STATE_BYTES = 16;
// Time stands still here; no running effect holds a later time.
constexpr float LAST_TIME = 262144.0f;

retro_environment_t environment = nullptr;
retro_video_refresh_t video_refresh = nullptr;
retro_audio_sample_batch_t audio_batch = nullptr;
retro_input_poll_t input_poll = nullptr;
retro_input_state_t input_state = nullptr;

std::int64_t audio_remainder = 0;
// A key pressed on the keyboard since the last frame, with its character
// (the frontend may call from another thread).
std::atomic<bool> keyboard_pressed{false};
std::atomic<int> keyboard_character{0};
// The first pad's buttons at the last poll; a button counts when it goes
// down, so that one held while the core starts waits to be released.
unsigned pad_buttons = 0;
bool pad_polled = false;
bool shutdown_asked = false;

void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

std::uint32_t get_u32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    return v;
}

// Modifiers and locks alone end nothing, as in the window.
bool is_modifier(unsigned keycode) {
    return keycode >= RETROK_NUMLOCK && keycode <= RETROK_COMPOSE;
}

void RETRO_CALLCONV keyboard_event(bool down, unsigned keycode, std::uint32_t character,
                                   std::uint16_t) {
    if (!down || is_modifier(keycode) || (keycode == RETROK_UNKNOWN && character == 0)) {
        return;
    }
    keyboard_character.store(static_cast<int>(character & 0xFF));
    keyboard_pressed.store(true);
}

void read_input() {
    input_poll();
    unsigned buttons = 0;
    for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id) {
        if (input_state(0, RETRO_DEVICE_JOYPAD, 0, id) != 0) {
            buttons |= 1u << id;
        }
    }
    const unsigned pressed = pad_polled ? buttons & ~pad_buttons : 0;
    pad_buttons = buttons;
    pad_polled = true;
    if (pressed != 0) {
        libretro_machine::push_key(0);
    }
    if (keyboard_pressed.exchange(false)) {
        libretro_machine::push_key(keyboard_character.load());
    }
}

void end_effect() {
    libretro_machine::stop_driver();
    // The driver keeps its second image for the program's lifetime; a core
    // lives shorter than its process.
    std::free(effect::work_buffer);
    effect::work_buffer = nullptr;
}

bool start_effect() {
    libretro_machine::reset();
    audio_remainder = 0;
    keyboard_pressed.store(false);
    pad_buttons = 0;
    pad_polled = false;
    shutdown_asked = false;
    return libretro_machine::start_driver(effect::run_effect);
}

} // namespace

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    bool no_game = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { video_refresh = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    audio_batch = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { input_poll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { input_state = callback; }

RETRO_API void retro_init() { libretro_machine::reset(); }

RETRO_API void retro_deinit() {
    end_effect();
    environment = nullptr;
    video_refresh = nullptr;
    audio_batch = nullptr;
    input_poll = nullptr;
    input_state = nullptr;
}

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "tilewave";
    info->library_version = TILEWAVE_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    info->geometry.base_width = effect::SCREEN_WIDTH;
    info->geometry.base_height = effect::SCREEN_HEIGHT;
    info->geometry.max_width = effect::SCREEN_WIDTH;
    info->geometry.max_height = effect::SCREEN_HEIGHT;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = refresh::REFRESH_HZ;
    info->timing.sample_rate = AUDIO_RATE;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    end_effect();
    start_effect();
}

RETRO_API void retro_run() {
    read_input();
    libretro_machine::run_refresh();
    if (!libretro_machine::driver_running() && !shutdown_asked) {
        shutdown_asked = true;
        environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
    // A frame the frontend will not show (run-ahead's hidden frames) is not
    // converted: it gets the frame again, which it drops.
    int shown = 3;
    if (!environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &shown)) {
        shown = 3;
    }
    const void* pixels = (shown & 1) != 0 ? libretro_machine::displayed_pixels() : nullptr;
    video_refresh(pixels, effect::SCREEN_WIDTH, effect::SCREEN_HEIGHT,
                  libretro_machine::FRAME_PITCH);
    audio_remainder += AUDIO_NUMERATOR;
    const auto samples = static_cast<std::size_t>(audio_remainder / AUDIO_DENOMINATOR);
    audio_remainder %= AUDIO_DENOMINATOR;
    audio_batch(silence, samples);
}

RETRO_API std::size_t retro_serialize_size() { return STATE_BYTES; }

RETRO_API bool retro_serialize(void* data, std::size_t size) {
    if (size < STATE_BYTES || !libretro_machine::driver_running()) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(data);
    std::memcpy(bytes, STATE_MAGIC, sizeof STATE_MAGIC);
    put_u32(bytes + 8, STATE_VERSION);
    std::uint32_t time_bits;
    std::memcpy(&time_bits, &effect::effect_time, sizeof time_bits);
    put_u32(bytes + 12, time_bits);
    return true;
}

RETRO_API bool retro_unserialize(const void* data, std::size_t size) {
    if (size < STATE_BYTES || !libretro_machine::driver_running()) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, STATE_MAGIC, sizeof STATE_MAGIC) != 0 ||
        get_u32(bytes + 8) != STATE_VERSION) {
        return false;
    }
    const std::uint32_t time_bits = get_u32(bytes + 12);
    float time;
    std::memcpy(&time, &time_bits, sizeof time);
    if (!(time >= 0.0f && time <= LAST_TIME)) {
        return false;
    }
    // The driver waits at a retrace with the frame of effect_time composed:
    // the restored time's frame in its place, for the next run to present.
    effect::effect_time = time;
    effect::compose_frame(effect::frame_buffer, time);
    return true;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API bool retro_load_game(const retro_game_info*) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        return false;
    }
    retro_keyboard_callback keyboard{keyboard_event};
    environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    return start_effect();
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, std::size_t) {
    return false;
}

RETRO_API void retro_unload_game() { end_effect(); }

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API std::size_t retro_get_memory_size(unsigned) { return 0; }

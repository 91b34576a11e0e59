// A minimal libretro frontend for the tests: loads a core with dlopen, gives
// it callbacks that record what it hands over, and runs its frames. It
// depends on nothing of tilewave but libretro.h, so it also builds for
// another architecture on its own.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <string>
#include <vector>

namespace core_host {

// What the core has handed over and asked for since load().
struct Record {
    std::vector<std::uint32_t> frame; // the last frame, rows packed (width pixels each)
    unsigned width = 0;
    unsigned height = 0;
    std::size_t pitch = 0;
    long frames = 0;
    long audio_batches = 0;
    std::size_t audio_samples = 0; // stereo frames, in all
    std::size_t last_audio_samples = 0;
    long audio_sample_calls = 0;
    bool no_game = false;
    bool pixel_format_set = false;
    int pixel_format = -1;
    bool shutdown = false;
    retro_keyboard_event_t keyboard = nullptr;
    unsigned pad_buttons = 0;    // what input_state reports for port 0's pad
    int audio_video_enable = -1; // the answer to GET_AUDIO_VIDEO_ENABLE; none when < 0
    long null_frames = 0;        // frames handed over as nullptr (the last one again)
    long polls = 0;
};

Record& record();

// The core's entry points.
struct Core {
    void* handle = nullptr;
    void (*set_environment)(retro_environment_t) = nullptr;
    void (*set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*set_input_poll)(retro_input_poll_t) = nullptr;
    void (*set_input_state)(retro_input_state_t) = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    unsigned (*api_version)() = nullptr;
    void (*get_system_info)(retro_system_info*) = nullptr;
    void (*get_system_av_info)(retro_system_av_info*) = nullptr;
    void (*reset)() = nullptr;
    void (*run)() = nullptr;
    std::size_t (*serialize_size)() = nullptr;
    bool (*serialize)(void*, std::size_t) = nullptr;
    bool (*unserialize)(const void*, std::size_t) = nullptr;
    bool (*load_game)(const retro_game_info*) = nullptr;
    void (*unload_game)() = nullptr;
};

// dlopen (LoadLibrary on Windows) and dlsym of every entry point; on failure `error` says why and
// the handle is null.
Core open_core(const std::string& path, std::string& error);

// set_* with the recording callbacks, init, load_game(nullptr) as a
// frontend without content does. Clears the record first.
bool start(const Core& core);

// unload_game, deinit, dlclose.
void close_core(Core& core);

// The state as retro_serialize gives it (empty when refused).
std::vector<unsigned char> save(const Core& core);

} // namespace core_host

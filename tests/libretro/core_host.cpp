/*
 * Loads a libretro core as a shared library, plays the frontend to it and records what the core
 * hands over. The callbacks carry no user pointer, so they all write to one Record for the whole
 * process, which tests read and steer through record(); two cores running at once would mix their
 * counts. The order is open_core, start, then run or save, and close_core last. start wipes the
 * record, so buttons and the audio/video answer must be set after it.
 */
#include "core_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

namespace core_host {

namespace {

Record the_record;

#if defined(_WIN32)
void* open_library(const std::string& path) {
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
}
void* find_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string library_error() {
    return "LoadLibrary failed, error " + std::to_string(GetLastError());
}
#else
// RTLD_NOW makes an unresolved function fail here, where the error is reported, instead of at its
// first call in mid-frame.
void* open_library(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void close_library(void* handle) { dlclose(handle); }
std::string library_error() { return dlerror(); }
#endif

// Returning false is how libretro says a command is not supported.
bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        the_record.no_game = *static_cast<const bool*>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        the_record.pixel_format_set = true;
        the_record.pixel_format = *static_cast<const retro_pixel_format*>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        // Only the function pointer is kept, not the core's struct. It points into the library, so
        // it must not be called after close_core.
        the_record.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
        if (the_record.audio_video_enable < 0) {
            return false;
        }
        *static_cast<int*>(data) = the_record.audio_video_enable;
        return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
        the_record.shutdown = true;
        return true;
    default:
        return false;
    }
}

// Size and pitch are recorded even when data is null. pitch counts bytes from row to row and may
// exceed width * 4: with width 320 and pitch 1536, row 2 is read at byte 3072 and stored at pixel
// 640.
void video_refresh(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    ++the_record.frames;
    the_record.width = width;
    the_record.height = height;
    the_record.pitch = pitch;
    if (data == nullptr) {
        ++the_record.null_frames;
        return; // a repeated frame: the last one stays
    }
    the_record.frame.resize(std::size_t{width} * height);
    for (unsigned y = 0; y < height; ++y) {
        std::memcpy(the_record.frame.data() + std::size_t{y} * width,
                    static_cast<const unsigned char*>(data) + y * pitch, width * 4u);
    }
}

void audio_sample(std::int16_t, std::int16_t) { ++the_record.audio_sample_calls; }

// Returning the full count tells the core that nothing is left to send again.
std::size_t audio_batch(const std::int16_t*, std::size_t frames) {
    ++the_record.audio_batches;
    the_record.audio_samples += frames;
    the_record.last_audio_samples = frames;
    return frames;
}

void input_poll() { ++the_record.polls; }

// Bit id of pad_buttons is the button's state: with 0x8, id 3 gives 1 and the others 0.
std::int16_t input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port == 0 && device == RETRO_DEVICE_JOYPAD && id < 16) {
        return static_cast<std::int16_t>((the_record.pad_buttons >> id) & 1u);
    }
    return 0;
}

// F is deduced from the Core member, so the symbol is cast to the signature declared there. A
// missing symbol leaves the member as it was.
template <typename F> bool bind(void* handle, const char* name, F& function, std::string& error) {
    void* symbol = find_symbol(handle, name);
    if (symbol == nullptr) {
        error = std::string("no ") + name + " in the core";
        return false;
    }
    function = reinterpret_cast<F>(symbol);
    return true;
}

} // namespace

Record& record() { return the_record; }

Core open_core(const std::string& path, std::string& error) {
    Core core;
    core.handle = open_library(path);
    if (core.handle == nullptr) {
        error = library_error();
        return core;
    }
    void* h = core.handle;
    // && stops at the first missing symbol, so error names that one.
    const bool bound =
        bind(h, "retro_set_environment", core.set_environment, error) &&
        bind(h, "retro_set_video_refresh", core.set_video_refresh, error) &&
        bind(h, "retro_set_audio_sample", core.set_audio_sample, error) &&
        bind(h, "retro_set_audio_sample_batch", core.set_audio_sample_batch, error) &&
        bind(h, "retro_set_input_poll", core.set_input_poll, error) &&
        bind(h, "retro_set_input_state", core.set_input_state, error) &&
        bind(h, "retro_init", core.init, error) && bind(h, "retro_deinit", core.deinit, error) &&
        bind(h, "retro_api_version", core.api_version, error) &&
        bind(h, "retro_get_system_info", core.get_system_info, error) &&
        bind(h, "retro_get_system_av_info", core.get_system_av_info, error) &&
        bind(h, "retro_reset", core.reset, error) && bind(h, "retro_run", core.run, error) &&
        bind(h, "retro_serialize_size", core.serialize_size, error) &&
        bind(h, "retro_serialize", core.serialize, error) &&
        bind(h, "retro_unserialize", core.unserialize, error) &&
        bind(h, "retro_load_game", core.load_game, error) &&
        bind(h, "retro_unload_game", core.unload_game, error);
    // Pointers bound before the failure now dangle; the null handle is what marks the core
    // unusable.
    if (!bound) {
        close_library(core.handle);
        core.handle = nullptr;
    }
    return core;
}

bool start(const Core& core) {
    // Cleared before set_environment, because a core may send commands from inside that call and a
    // later reset would lose them.
    the_record = Record{};
    core.set_environment(environment);
    core.set_video_refresh(video_refresh);
    core.set_audio_sample(audio_sample);
    core.set_audio_sample_batch(audio_batch);
    core.set_input_poll(input_poll);
    core.set_input_state(input_state);
    core.init();
    return core.load_game(nullptr);
}

void close_core(Core& core) {
    if (core.handle == nullptr) {
        return;
    }
    core.unload_game();
    core.deinit();
    close_library(core.handle);
    // Makes a second close_core do nothing.
    core.handle = nullptr;
}

std::vector<unsigned char> save(const Core& core) {
    std::vector<unsigned char> state(core.serialize_size());
    if (!core.serialize(state.data(), state.size())) {
        state.clear();
    }
    return state;
}

} // namespace core_host

/*
 * Keeps the machine's state in file-wide variables shared by two sets of functions: the platform
 * calls change it as a program runs, and the headless calls inspect it or queue keys. Each
 * video_memory_written() counts as one presented frame and is also when a scheduled key can fall
 * due. No call waits for a refresh or a key.
 */
#include "backends/headless/headless.h"

#include <cstdio>
#include <cstring>

#include "machine/key_queue.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "picture/dac.h"

namespace {

std::uint8_t video[platform::SCREEN_BYTES];
std::uint8_t mode = platform::MODE_TEXT_80X25;
platform::KeyQueue<64> keys;
std::int64_t frames_presented;
std::int64_t waits;
int switches;
std::uint8_t history[headless::MODE_HISTORY];
std::FILE* switch_log;
// Negative while no key is scheduled; there is one slot, so scheduling again replaces a key still
// pending.
std::int64_t key_due_at_frame = -1;
int key_due;

} // namespace

namespace headless {

void reset() {
    std::memset(video, 0, sizeof video);
    mode = platform::MODE_TEXT_80X25;
    platform::dac::reset();
    keys.clear();
    frames_presented = waits = 0;
    // Zeroing the count is enough to retire old history entries, as it bounds how many are valid.
    switches = 0;
    switch_log = nullptr;
    key_due_at_frame = -1;
}

std::uint8_t video_mode() { return mode; }
const std::uint8_t* screen() { return video; }

platform::dac::Color displayed_pixel(int x, int y) {
    return platform::dac::displayed_entry(video[y * platform::SCREEN_WIDTH + x]);
}

void push_key(int character) { keys.push(character); }

int keys_waiting() { return keys.size(); }

void press_key_after_frames(std::int64_t frames, int character) {
    key_due_at_frame = frames;
    key_due = character;
    // A count already reached queues the key now: with 5 frames presented, a request for 3 would
    // otherwise wait for frame 6.
    if (frames_presented >= frames) {
        push_key(character);
        key_due_at_frame = -1;
    }
}

std::int64_t presented_frames() { return frames_presented; }
std::int64_t refresh_waits() { return waits; }
int mode_switches() { return switches; }
const std::uint8_t* mode_history() { return history; }
void log_mode_switches(std::FILE* stream) { switch_log = stream; }

} // namespace headless

namespace platform {

void set_video_mode(std::uint8_t new_mode) {
    mode = new_mode;
    // Switches beyond MODE_HISTORY are still counted and logged, but not recorded.
    if (switches < headless::MODE_HISTORY) {
        history[switches] = new_mode;
    }
    ++switches;
    if (switch_log != nullptr) {
        std::fprintf(switch_log, "video mode %02x\n", new_mode);
    }
    // Entering graphics mode clears the screen; the last picture stays
    // readable after the switch back to text.
    if (new_mode == platform::MODE_GRAPHICS_320X200) {
        std::memset(video, 0, sizeof video);
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() { ++waits; }

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    ++frames_presented;
    if (key_due_at_frame >= 0 && frames_presented >= key_due_at_frame) {
        headless::push_key(key_due);
        // Disarmed so that later frames don't push the key again.
        key_due_at_frame = -1;
    }
}

bool key_waiting() { return !keys.empty(); }

int read_key() {
    if (keys.empty()) {
        return 0; // nobody can type here: a read with nothing queued gives 0
    }
    return keys.pop();
}

} // namespace platform

// The browser backend: the picture on a canvas of the page, keys from the
// page, and the refresh wait as a sleep (the program is built with ASYNCIFY,
// so the driver's blocking loop stays as it is) to the next deadline of the
// virtual 70.086 Hz refresh. The browser's own refresh does not pace it.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "platform/dac.h"
#include "platform/keyboard.h"
#include "platform/palette_lookup.h"
#include "platform/refresh_clock.h"
#include "platform/video.h"

// The page (web/tilewave.html) defines tilewave_page with these operations.
EM_JS(void, page_open_screen, (), { tilewave_page.openScreen(); });
EM_JS(void, page_close_screen, (), { tilewave_page.closeScreen(); });
// page_show also gives the refresh the frame was waited for and when that
// refresh started (on performance.now()'s clock), so the page can tell when
// each frame was due.
EM_JS(void, page_show, (const std::uint8_t* rgba, double refresh, double refresh_ms),
      { tilewave_page.show(HEAPU8, rgba, refresh, refresh_ms); });
EM_JS(int, page_keys_waiting, (), { return tilewave_page.keys.length; });
EM_JS(int, page_take_key, (), { return tilewave_page.keys.shift() | 0; });

namespace {

constexpr int RGBA_BYTES = platform::SCREEN_BYTES * 4;
constexpr double NS_PER_MS = 1e6;
constexpr int KEY_POLL_MS = 10;

std::uint8_t video[platform::SCREEN_BYTES];
std::uint8_t rgba[RGBA_BYTES];
platform::picture::PaletteCache palette;
double refresh_epoch_ms;
std::int64_t refresh_index;  // the refresh the last wait ended at
double refresh_deadline_ms;  // when it started

} // namespace

namespace platform {

void set_video_mode(std::uint8_t mode) {
    if (mode == platform::MODE_GRAPHICS_320X200) {
        page_open_screen();
        refresh_epoch_ms = emscripten_get_now();
    } else {
        page_close_screen();
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() {
    const auto elapsed =
        static_cast<std::int64_t>((emscripten_get_now() - refresh_epoch_ms) * NS_PER_MS);
    refresh_index = refresh::next_refresh_index(elapsed);
    refresh_deadline_ms =
        refresh_epoch_ms + static_cast<double>(refresh::refresh_start_ns(refresh_index)) / NS_PER_MS;
    // Sleeping also lets the browser paint and deliver key events. A timer
    // that fires early is slept again, or the next wait would aim at this
    // same refresh.
    for (double left = refresh_deadline_ms - emscripten_get_now(); left > 0;
         left = refresh_deadline_ms - emscripten_get_now()) {
        emscripten_sleep(static_cast<unsigned>(std::ceil(left)));
    }
}

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    // WebAssembly is little-endian: each table entry is the RGBA bytes.
    const std::uint32_t* lookup = palette.table(platform::picture::RGBA_BYTES_LE);
    picture::convert_image(video, lookup, rgba, platform::SCREEN_WIDTH * 4);
    page_show(rgba, static_cast<double>(refresh_index), refresh_deadline_ms);
}

bool key_waiting() { return page_keys_waiting() > 0; }

int read_key() {
    while (page_keys_waiting() == 0) {
        emscripten_sleep(KEY_POLL_MS);
    }
    return page_take_key();
}

} // namespace platform

// The browser backend: the picture on a canvas of the page, keys from the
// page, and the refresh wait as a sleep (the program is built with ASYNCIFY,
// so the driver's blocking loop stays as it is) to the next deadline of the
// virtual 70.086 Hz refresh. The browser's own refresh does not pace it: the
// page draws the latest frame when the browser paints. While the page may
// not run (its tab hidden, or a still frame waiting for play) the wait does
// not return, and the refresh clock starts again where it stood. The frames
// before a still frame are made without waiting.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "machine/keyboard.h"
#include "machine/video.h"
#include "picture/dac.h"
#include "picture/palette_lookup.h"
#include "picture/refresh_clock.h"

// The page (web/tilewave-page.js) defines tilewave_page with these operations.
EM_JS(void, page_open_screen, (), { tilewave_page.openScreen(); });
EM_JS(void, page_close_screen, (), { tilewave_page.closeScreen(); });
// page_show hands over the video memory and its colours (256 entries of
// red, green, blue, alpha) for the next paint, with the refresh the frame
// was waited for and when that refresh started (on performance.now()'s
// clock), so the page can tell when each frame was due.
EM_JS(void, page_show,
      (const std::uint8_t* video, const std::uint8_t* colors, double refresh, double refresh_ms),
      { tilewave_page.show(HEAPU8, video, colors, refresh, refresh_ms); });
EM_JS(int, page_keys_waiting, (), { return tilewave_page.keys.length; });
EM_JS(int, page_take_key, (), { return tilewave_page.keys.shift() | 0; });
EM_JS(int, page_may_run, (), { return tilewave_page.mayRun() ? 1 : 0; });
EM_JS(int, page_catching_up, (), { return tilewave_page.catchingUp() ? 1 : 0; });
// Returns once the page may run again; nothing runs meanwhile.
EM_ASYNC_JS(void, page_until_may_run, (), { await tilewave_page.untilMayRun(); });

namespace {

constexpr double NS_PER_MS = 1e6;
constexpr int KEY_POLL_MS = 10;

std::uint8_t video[platform::SCREEN_BYTES];
// The displayed colours, 256 entries of red, green, blue and alpha bytes.
platform::picture::PaletteCache palette;
double refresh_epoch_ms;
std::int64_t refresh_index; // the refresh the last wait ended at
double refresh_deadline_ms; // when it started

double ms_after_epoch(std::int64_t index) {
    return static_cast<double>(platform::refresh::refresh_start_ns(index)) / NS_PER_MS;
}

// The page's clock, reckoned from the refresh epoch as it stands at each
// call (a hold moves it), for the shared refresh wait. Sleeping also lets
// the browser paint and deliver key events; the sleep is whole
// milliseconds, at least one.
struct RefreshTimer {
    std::int64_t now_ns() const {
        return static_cast<std::int64_t>((emscripten_get_now() - refresh_epoch_ms) * NS_PER_MS);
    }
    void sleep_until_ns(std::int64_t deadline_ns) const {
        const double left_ms = static_cast<double>(deadline_ns - now_ns()) / NS_PER_MS;
        emscripten_sleep(static_cast<unsigned>(std::ceil(std::max(left_ms, 0.0))));
    }
};

// Waits until the page may run, if it may not. Then the refresh clock is
// moved on by the time that passed, so that refresh `index` starts now: the
// refresh count, and with it the effect's time, stood still.
void hold_while_page_waits(std::int64_t index) {
    if (page_may_run() != 0) {
        return;
    }
    page_until_may_run();
    refresh_epoch_ms = emscripten_get_now() - ms_after_epoch(index);
}

} // namespace

namespace platform {

void set_video_mode(std::uint8_t mode) {
    if (mode == platform::MODE_GRAPHICS_320X200) {
        page_open_screen();
        refresh_epoch_ms = emscripten_get_now();
        refresh_index = 0;
    } else {
        page_close_screen();
    }
}

void dac_write_index(std::uint8_t index) { dac::write_index(index); }
void dac_write_data(std::uint8_t value) { dac::write_data(value); }

void wait_refresh_start() {
    // The refresh of the last frame shown starts when the page may run again.
    hold_while_page_waits(refresh_index);
    if (page_catching_up() != 0) {
        // A frame on the way to the page's still frame, never drawn: its
        // refresh starts now.
        ++refresh_index;
        refresh_epoch_ms = emscripten_get_now() - ms_after_epoch(refresh_index);
        refresh_deadline_ms = refresh_epoch_ms + ms_after_epoch(refresh_index);
        return;
    }
    RefreshTimer timer;
    refresh_index = refresh::wait_for_next_refresh(timer);
    while (page_may_run() == 0) {
        // Hidden during the sleep: the frame waits for the refresh after
        // the one the page goes on from.
        hold_while_page_waits(refresh_index - 1);
        refresh::wait_for_refresh(timer, refresh_index);
    }
    refresh_deadline_ms = refresh_epoch_ms + ms_after_epoch(refresh_index);
}

std::uint8_t* video_memory() { return video; }

void video_memory_written() {
    // WebAssembly is little-endian: each table entry is the RGBA bytes.
    const std::uint32_t* colors = palette.table(platform::picture::RGBA_BYTES_LE);
    page_show(video, reinterpret_cast<const std::uint8_t*>(colors),
              static_cast<double>(refresh_index), refresh_deadline_ms);
}

bool key_waiting() { return page_keys_waiting() > 0; }

int read_key() {
    while (page_keys_waiting() == 0) {
        emscripten_sleep(KEY_POLL_MS);
    }
    return page_take_key();
}

} // namespace platform

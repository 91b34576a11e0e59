// tilewave-capture: renders frames of the effect on the headless backend, as
// fast as they compute, and writes them as PNG, GIF, YUV4MPEG2 or raw indices.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/display.h"
#include "effect/effect.h"
#include "platform/headless/headless.h"
#include "tools/capture/gif_timing.h"
#include "tools/capture/messages.h"
#include "tools/capture/options.h"
#include "tools/capture/output_file.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/writers.h"

namespace {

constexpr std::int64_t PROGRESS_FROM_COUNT = 100;

int fail(const std::string& message) {
    capture::say(message);
    return capture::EXIT_BAD_INPUT;
}

// The running effect's frames on the headless backend, from the start the
// options give, one driver step apart. The work image is the tool's own, so
// that nothing here allocates: out of memory is out_of_memory's one line.
struct Frames {
    std::uint8_t work_image[effect::SCREEN_BYTES];
    std::uint8_t frame_buffer[effect::SCREEN_BYTES];
    float effect_time;
};

void start_frames(Frames& frames, const capture::Options& options) {
    display::enter_graphics_mode();
    effect::work_buffer = frames.work_image;
    frames.effect_time =
        options.start_at_time ? options.start_time : effect::time_after_frames(options.first_frame);
}

const std::uint8_t* next_frame(Frames& frames) {
    effect::compose_frame(frames.frame_buffer, frames.effect_time);
    display::present_frame(frames.frame_buffer, effect::SCREEN_BYTES);
    frames.effect_time = effect::advance_time(frames.effect_time);
    return headless::screen();
}

void displayed_palette(capture::Palette& palette) {
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        palette[i] = platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
    }
}

struct Progress {
    bool shown;
    std::chrono::steady_clock::time_point last;
};

void report_progress(Progress& progress, std::int64_t done, std::int64_t count) {
    if (!progress.shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (done == count || now - progress.last > std::chrono::milliseconds(250)) {
        progress.last = now;
        std::fprintf(stderr, "\rtilewave-capture: frame %lld of %lld", static_cast<long long>(done),
                     static_cast<long long>(count));
        capture::set_progress_line_open(done != count);
        if (done == count) {
            std::fputc('\n', stderr);
        }
    }
}

// How a message names the file being written.
std::string named(const std::string& path) {
    return path == "-" ? std::string("standard output") : capture::quoted(path);
}

// Nothing of the run stays behind; the status tells the signal.
int stopped() {
    capture::discard_outputs();
    return 128 + capture::stop_signal();
}

int failed(const std::string& message) {
    capture::discard_outputs();
    return fail(message);
}

// Frees the GIF writer of a run that ends early (giflib frees only when it
// closes the file, writing its trailer, which goes where the run's output goes).
void drop_gif(capture::GifStream*& gif) {
    if (gif != nullptr) {
        std::string ignored;
        capture::end_gif(gif, ignored);
        gif = nullptr;
    }
}

// The frames in order, each written as it is made; the files go into place
// only when the last is written.
int capture_frames(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                   Progress& progress) {
    using capture::Format;
    std::string error;
    std::FILE* out = nullptr;
    capture::GifStream* gif = nullptr;
    if (options.format != Format::png) {
        out = capture::open_output(options.path, false, error);
        if (out == nullptr) {
            return failed(error);
        }
        if (options.format == Format::gif) {
            gif = capture::begin_gif(out, palette, error);
            if (gif == nullptr) {
                return failed(named(options.path) + ": " + error);
            }
        } else if (options.format == Format::y4m && !capture::write_y4m_header(out)) {
            return failed(named(options.path) + ": " + std::strerror(errno));
        }
    }
    const bool sequence = options.count > 1;
    const std::uint64_t first_number = options.start_at_time ? 0 : options.first_frame;
    std::int64_t shown = 0; // the next GIF frame to show
    for (std::int64_t i = 0; i < options.count; ++i) {
        if (capture::stop_signal() != 0) {
            drop_gif(gif);
            return stopped();
        }
        const std::uint8_t* indices = next_frame(frames);
        bool ok = true;
        switch (options.format) {
        case Format::png: {
            const std::string path =
                capture::frame_path(options.path, first_number + static_cast<std::uint64_t>(i));
            out = capture::open_output(path, sequence, error);
            if (out == nullptr) {
                return failed(error);
            }
            if (!capture::write_png(out, indices, palette, error)) {
                return failed(named(path) + ": " + error);
            }
            ok = capture::close_output(error);
            break;
        }
        case Format::gif:
            if (i == shown) {
                ok = capture::add_gif_frame(gif, indices, capture::gif_delay(i, options.count),
                                            error);
                shown = capture::next_shown_frame(i, options.count);
                if (!ok) {
                    error = named(options.path) + ": " + error;
                }
            }
            break;
        case Format::y4m:
            ok = capture::write_y4m_frame(out, indices, palette);
            break;
        case Format::raw:
            ok = capture::write_raw_frame(out, indices);
            break;
        }
        if (!ok) {
            if (error.empty()) {
                error = named(options.path) + ": " + std::strerror(errno);
            }
            drop_gif(gif);
            return failed(error);
        }
        report_progress(progress, i + 1, options.count);
    }
    if (gif != nullptr && !capture::end_gif(gif, error)) {
        return failed(named(options.path) + ": " + error);
    }
    if (options.format != Format::png && !capture::close_output(error)) {
        return failed(error);
    }
    if (capture::stop_signal() != 0) {
        return stopped();
    }
    if (!capture::commit_outputs(error)) {
        return capture::stop_signal() != 0 ? stopped() : fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    capture::catch_stop_signals();
    const capture::ParsedOptions parsed = capture::parse_options(argc, argv);
    if (parsed.options.help) {
        std::fputs(capture::usage(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("tilewave-capture " TILEWAVE_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        return fail(parsed.error);
    }
    const capture::Options& options = parsed.options;
    if (options.path == "-" && isatty(STDOUT_FILENO)) {
        return fail("standard output is a terminal: redirect it, or give -o PATH");
    }
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a write error, reported

    static Frames frames;
    start_frames(frames, options);
    capture::Palette palette;
    displayed_palette(palette);
    Progress progress{options.count >= PROGRESS_FROM_COUNT && isatty(STDERR_FILENO) != 0, {}};
    return capture_frames(frames, options, palette, progress);
}

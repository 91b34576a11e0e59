// tilewave-capture: renders frames of the effect on the headless backend, as
// fast as they compute, and writes them as PNG, GIF, YUV4MPEG2 or raw indices.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "effect/effect.h"
#include "platform/headless/headless.h"
#include "tools/capture/gif_timing.h"
#include "tools/capture/options.h"
#include "tools/capture/output_file.h"
#include "tools/capture/writers.h"

namespace {

constexpr int EXIT_BAD_INPUT = 2;
constexpr std::int64_t PROGRESS_FROM_COUNT = 100;

int fail(const std::string& message) {
    std::fprintf(stderr, "tilewave-capture: %s\n", message.c_str());
    return EXIT_BAD_INPUT;
}

// The running effect's frames on the headless backend, from the start the
// options give, one driver step apart.
struct Frames {
    std::uint8_t frame_buffer[effect::SCREEN_BYTES];
    float effect_time;
};

void start_frames(Frames& frames, const capture::Options& options) {
    display::enter_graphics_mode();
    effect::allocate_work_buffer();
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
        if (done == count) {
            std::fputc('\n', stderr);
        }
    }
}

// One PNG a frame, each file complete or absent; on failure the files this
// run wrote are removed again.
int capture_png(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                Progress& progress) {
    std::vector<std::string> written;
    const std::uint64_t first_number = options.start_at_time ? 0 : options.first_frame;
    for (std::int64_t i = 0; i < options.count; ++i) {
        const std::string path =
            capture::frame_path(options.path, first_number + static_cast<std::uint64_t>(i));
        capture::OutputFile file;
        std::string error;
        bool ok = capture::open_output(file, path, error);
        ok = ok && capture::write_png(file.stream, next_frame(frames), palette, error);
        if (ok) {
            ok = capture::commit_output(file, error);
        } else {
            capture::discard_output(file);
        }
        if (!ok) {
            for (const std::string& done : written) {
                std::remove(done.c_str());
            }
            return fail(error);
        }
        written.push_back(path);
        report_progress(progress, i + 1, options.count);
    }
    return 0;
}

bool write_stream(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                  std::FILE* out, Progress& progress, std::string& error) {
    capture::GifStream* gif = nullptr;
    if (options.format == capture::Format::gif) {
        gif = capture::begin_gif(out, palette, error);
        if (gif == nullptr) {
            return false;
        }
    } else if (options.format == capture::Format::y4m && !capture::write_y4m_header(out)) {
        error = std::strerror(errno);
        return false;
    }
    std::int64_t shown = 0; // the next GIF frame to show
    bool ok = true;
    for (std::int64_t i = 0; ok && i < options.count; ++i) {
        const std::uint8_t* indices = next_frame(frames);
        switch (options.format) {
        case capture::Format::gif:
            if (i == shown) {
                ok = capture::add_gif_frame(gif, indices, capture::gif_delay(i, options.count),
                                            error);
                shown = capture::next_shown_frame(i, options.count);
            }
            break;
        case capture::Format::y4m:
            ok = capture::write_y4m_frame(out, indices, palette);
            break;
        default:
            ok = capture::write_raw_frame(out, indices);
            break;
        }
        report_progress(progress, i + 1, options.count);
    }
    if (gif != nullptr) {
        std::string end_error;
        const bool ended = capture::end_gif(gif, end_error);
        if (ok && !ended) {
            error = end_error;
            ok = false;
        }
    }
    if (!ok && error.empty()) {
        error = std::strerror(errno);
    }
    return ok;
}

int capture_stream(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                   Progress& progress) {
    capture::OutputFile file;
    std::string error;
    if (!capture::open_output(file, options.path, error)) {
        return fail(error);
    }
    if (!write_stream(frames, options, palette, file.stream, progress, error)) {
        capture::discard_output(file);
        return fail((options.path == "-" ? std::string("standard output") : options.path) + ": " +
                    error);
    }
    if (!capture::commit_output(file, error)) {
        return fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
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
    if (options.format == capture::Format::png) {
        return capture_png(frames, options, palette, progress);
    }
    return capture_stream(frames, options, palette, progress);
}

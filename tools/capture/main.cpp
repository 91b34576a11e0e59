// tilewave-capture: renders frames of the effect on the headless backend, as
// fast as they compute, and writes them as PNG, GIF, YUV4MPEG2, raw indices
// or MP4, WebM and Matroska video.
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
#include "tools/capture/frame_timing.h"
#include "tools/capture/options.h"
#include "tools/capture/output_file.h"
#include "tools/capture/scaled_picture.h"
#include "tools/capture/video_writer.h"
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
    std::int64_t next; // the next frame to compose, counted from the first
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
    ++frames.next;
    return headless::screen();
}

// Frame `index` (>= the last one asked for): frames in between are passed
// over without being composed, and a frame asked for again is not composed
// twice.
const std::uint8_t* frame_at(Frames& frames, std::int64_t index) {
    while (frames.next < index) {
        frames.effect_time = effect::advance_time(frames.effect_time);
        ++frames.next;
    }
    return frames.next == index ? next_frame(frames) : headless::screen();
}

void displayed_palette(capture::Palette& palette) {
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        palette[i] = platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
    }
}

// PNG and GIF at a --size other than the frame's own: the scaled picture as
// grey levels, stored exactly through a palette (or a PNG) of 256 greys.
struct Levels {
    bool scaled = false;
    capture::ScaledPicture picture;
    std::vector<std::uint8_t> levels;
};

void start_levels(Levels& levels, const capture::Options& options) {
    levels.scaled = options.size_given && !capture::is_native_size(options.width, options.height);
    if (levels.scaled) {
        capture::prepare_picture(levels.picture, options.width, options.height);
        levels.levels.resize(levels.picture.pixels.size());
    }
}

// The frame as written: palette indices as they are, or scaled grey levels.
const std::uint8_t* written_frame(Levels& levels, const std::uint8_t* indices) {
    if (!levels.scaled) {
        return indices;
    }
    capture::scale_frame(levels.picture, indices);
    for (std::size_t i = 0; i < levels.levels.size(); ++i) {
        levels.levels[i] = capture::grey_of(levels.picture.pixels[i]);
    }
    return levels.levels.data();
}

struct Progress {
    bool shown;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};

void report_progress(Progress& progress, std::int64_t done, std::int64_t count) {
    if (!progress.shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (done == count || now - progress.last > std::chrono::milliseconds(250)) {
        progress.last = now;
        const double seconds = std::chrono::duration<double>(now - progress.start).count();
        std::fprintf(stderr, "\rtilewave-capture: frame %lld of %lld, %.0f frames a second ",
                     static_cast<long long>(done), static_cast<long long>(count),
                     seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0);
        if (done == count) {
            std::fputc('\n', stderr);
        }
    }
}

// One PNG a frame, each file complete or absent; on failure the files this
// run wrote are removed again.
int capture_png(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                Levels& levels, Progress& progress) {
    std::vector<std::string> written;
    const std::uint64_t first_number = options.start_at_time ? 0 : options.first_frame;
    for (std::int64_t i = 0; i < options.count; ++i) {
        const std::string path =
            capture::frame_path(options.path, first_number + static_cast<std::uint64_t>(i));
        capture::OutputFile file;
        std::string error;
        bool ok = capture::open_output(file, path, error);
        if (ok) {
            const std::uint8_t* frame = written_frame(levels, next_frame(frames));
            ok = levels.scaled ? capture::write_grey_png(file.stream, frame, options.width,
                                                         options.height, error)
                               : capture::write_png(file.stream, frame, palette, error);
        }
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
                  Levels& levels, std::FILE* out, Progress& progress, std::string& error) {
    capture::GifStream* gif = nullptr;
    if (options.format == capture::Format::gif) {
        capture::Palette greys;
        for (int g = 0; g < platform::dac::ENTRIES; ++g) {
            const auto level = static_cast<std::uint8_t>(g);
            greys[g] = platform::dac::Color{level, level, level};
        }
        gif = capture::begin_gif(out, levels.scaled ? greys : palette,
                                 levels.scaled ? options.width : display::SCREEN_WIDTH,
                                 levels.scaled ? options.height : display::SCREEN_HEIGHT, error);
        if (gif == nullptr) {
            return false;
        }
    } else if (options.format == capture::Format::y4m && !capture::write_y4m_header(out)) {
        error = std::strerror(errno);
        return false;
    }
    const std::int64_t count =
        gif != nullptr ? capture::output_frames(options.count, capture::GIF_RATE) : options.count;
    bool ok = true;
    for (std::int64_t i = 0; ok && i < count; ++i) {
        switch (options.format) {
        case capture::Format::gif:
            ok = capture::add_gif_frame(
                gif,
                written_frame(levels,
                              frame_at(frames, capture::frame_on_screen(i, capture::GIF_RATE))),
                capture::gif_delay(i, options.count), error);
            break;
        case capture::Format::y4m:
            ok = capture::write_y4m_frame(out, next_frame(frames), palette);
            break;
        default:
            ok = capture::write_raw_frame(out, next_frame(frames));
            break;
        }
        report_progress(progress, i + 1, count);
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

// Video: each output frame shows the effect frame on screen when it starts,
// scaled to the output size.
bool write_video(Frames& frames, const capture::Options& options, std::FILE* out,
                 Progress& progress, std::string& error) {
    static capture::ScaledPicture picture;
    capture::prepare_picture(picture, options.width, options.height);
    const bool native = capture::is_native_size(options.width, options.height);
    const capture::VideoSettings settings{capture::container_of(options.format),
                                          options.width,
                                          options.height,
                                          options.rate,
                                          native ? 5 : 1,
                                          native ? 6 : 1};
    capture::VideoStream* video = capture::begin_video(out, settings, error);
    if (video == nullptr) {
        return false;
    }
    const std::int64_t count = capture::output_frames(options.count, options.rate);
    bool ok = true;
    for (std::int64_t k = 0; ok && k < count; ++k) {
        capture::scale_frame(picture, frame_at(frames, capture::frame_on_screen(k, options.rate)));
        ok = capture::add_video_frame(video, picture.pixels.data(), error);
        report_progress(progress, k + 1, count);
    }
    std::string end_error;
    const bool ended = capture::end_video(video, end_error);
    if (ok && !ended) {
        error = end_error;
        ok = false;
    }
    return ok;
}

int capture_stream(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                   Levels& levels, Progress& progress) {
    capture::OutputFile file;
    std::string error;
    if (!capture::open_output(file, options.path, error)) {
        return fail(error);
    }
    const bool written =
        capture::is_video(options.format)
            ? write_video(frames, options, file.stream, progress, error)
            : write_stream(frames, options, palette, levels, file.stream, progress, error);
    if (!written) {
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
    const auto now = std::chrono::steady_clock::now();
    Progress progress{options.count >= PROGRESS_FROM_COUNT && isatty(STDERR_FILENO) != 0, now, now};
    static Levels levels;
    start_levels(levels, options);
    if (options.format == capture::Format::png) {
        return capture_png(frames, options, palette, levels, progress);
    }
    return capture_stream(frames, options, palette, levels, progress);
}

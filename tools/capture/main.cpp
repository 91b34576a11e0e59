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
#include "tools/capture/messages.h"
#include "tools/capture/options.h"
#include "tools/capture/output_file.h"
#include "tools/capture/scaled_picture.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/video_writer.h"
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
    std::int64_t next; // the next frame to compose, counted from the first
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

// The picture at a --size other than the frame's own (and always for
// video): scaled, and for PNG and GIF as grey levels, stored exactly through
// a palette (or a PNG) of 256 greys.
struct Scaled {
    bool on = false;
    capture::ScaledPicture picture;
    std::vector<std::uint8_t> levels;
};

void start_scaled(Scaled& scaled, const capture::Options& options) {
    const bool video = capture::is_video(options.format);
    scaled.on =
        video || (options.size_given && !capture::is_native_size(options.width, options.height));
    if (scaled.on) {
        capture::prepare_picture(scaled.picture, options.width, options.height);
    }
    if (scaled.on && !video) {
        scaled.levels.resize(scaled.picture.pixels.size());
    }
}

// The frame as a PNG or GIF holds it: palette indices as they are, or the
// scaled grey levels.
const std::uint8_t* written_frame(Scaled& scaled, const std::uint8_t* indices) {
    if (!scaled.on) {
        return indices;
    }
    capture::scale_frame(scaled.picture, indices);
    for (std::size_t i = 0; i < scaled.levels.size(); ++i) {
        scaled.levels[i] = capture::grey_of(scaled.picture.pixels[i]);
    }
    return scaled.levels.data();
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
// closes the file, writing its trailer, which goes where the run's output goes),
// or the video writer.
void drop_writers(capture::GifStream*& gif, capture::VideoStream*& video) {
    if (gif != nullptr) {
        std::string ignored;
        capture::end_gif(gif, ignored);
        gif = nullptr;
    }
    if (video != nullptr) {
        capture::discard_video(video);
        video = nullptr;
    }
}

capture::VideoSettings video_settings(const capture::Options& options) {
    // The native frame keeps its pixels 5 wide to 6 tall; a fitted picture
    // has square pixels.
    const bool native = capture::is_native_size(options.width, options.height);
    return capture::VideoSettings{capture::container_of(options.format),
                                  options.width,
                                  options.height,
                                  options.rate,
                                  native ? 5 : 1,
                                  native ? 6 : 1};
}

// How many frames the run writes: GIF and video at their own rates, each
// showing the effect frame on screen when it starts; the other formats every
// frame.
std::int64_t written_count(const capture::Options& options) {
    if (options.format == capture::Format::gif) {
        return capture::output_frames(options.count, capture::GIF_RATE);
    }
    if (capture::is_video(options.format)) {
        return capture::output_frames(options.count, options.rate);
    }
    return options.count;
}

// The frames in order, each written as it is made; the files go into place
// only when the last is written.
int capture_frames(Frames& frames, const capture::Options& options, const capture::Palette& palette,
                   Scaled& scaled, Progress& progress) {
    using capture::Format;
    std::string error;
    std::FILE* out = nullptr;
    capture::GifStream* gif = nullptr;
    capture::VideoStream* video = nullptr;
    // Refused before anything is opened: opening a FIFO waits for a reader.
    if (options.format == Format::mp4 && capture::is_device_or_fifo(options.path)) {
        return fail(named(options.path) + ": " + capture::MP4_NEEDS_A_FILE);
    }
    if (options.format != Format::png) {
        out = capture::open_output(options.path, false, error);
        if (out == nullptr) {
            return failed(error);
        }
        if (options.format == Format::gif) {
            capture::Palette greys;
            for (int g = 0; g < platform::dac::ENTRIES; ++g) {
                const auto level = static_cast<std::uint8_t>(g);
                greys[g] = platform::dac::Color{level, level, level};
            }
            gif = capture::begin_gif(out, scaled.on ? greys : palette,
                                     scaled.on ? options.width : display::SCREEN_WIDTH,
                                     scaled.on ? options.height : display::SCREEN_HEIGHT, error);
            if (gif == nullptr) {
                return failed(named(options.path) + ": " + error);
            }
        } else if (capture::is_video(options.format)) {
            video = capture::begin_video(out, video_settings(options), error);
            if (video == nullptr) {
                return failed(named(options.path) + ": " + error);
            }
        } else if (options.format == Format::y4m && !capture::write_y4m_header(out)) {
            return failed(named(options.path) + ": " + std::strerror(errno));
        }
    }
    const bool sequence = options.count > 1;
    const std::uint64_t first_number = options.start_at_time ? 0 : options.first_frame;
    const std::int64_t count = written_count(options);
    for (std::int64_t i = 0; i < count; ++i) {
        if (capture::stop_signal() != 0) {
            drop_writers(gif, video);
            return stopped();
        }
        const std::uint8_t* indices =
            options.format == Format::gif
                ? frame_at(frames, capture::frame_on_screen(i, capture::GIF_RATE))
            : capture::is_video(options.format)
                ? frame_at(frames, capture::frame_on_screen(i, options.rate))
                : next_frame(frames);
        bool ok = true;
        switch (options.format) {
        case Format::png: {
            const std::string path =
                capture::frame_path(options.path, first_number + static_cast<std::uint64_t>(i));
            out = capture::open_output(path, sequence, error);
            if (out == nullptr) {
                return failed(error);
            }
            const bool written = scaled.on
                                     ? capture::write_grey_png(out, written_frame(scaled, indices),
                                                               options.width, options.height, error)
                                     : capture::write_png(out, indices, palette, error);
            if (!written) {
                return failed(named(path) + ": " + error);
            }
            ok = capture::close_output(error);
            break;
        }
        case Format::gif:
            ok = capture::add_gif_frame(gif, written_frame(scaled, indices),
                                        capture::gif_delay(i, options.count), error);
            if (!ok) {
                error = named(options.path) + ": " + error;
            }
            break;
        case Format::y4m:
            ok = capture::write_y4m_frame(out, indices, palette);
            break;
        case Format::raw:
            ok = capture::write_raw_frame(out, indices);
            break;
        case Format::mp4:
        case Format::webm:
        case Format::mkv:
            capture::scale_frame(scaled.picture, indices);
            ok = capture::add_video_frame(video, scaled.picture.pixels.data(), error);
            if (!ok) {
                error = named(options.path) + ": " + error;
            }
            break;
        }
        if (!ok) {
            if (error.empty()) {
                error = named(options.path) + ": " + std::strerror(errno);
            }
            drop_writers(gif, video);
            return failed(error);
        }
        report_progress(progress, i + 1, count);
    }
    if (gif != nullptr && !capture::end_gif(gif, error)) {
        return failed(named(options.path) + ": " + error);
    }
    if (video != nullptr && !capture::end_video(video, error)) {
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
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a write error, reported
#endif

    static Frames frames;
    start_frames(frames, options);
    capture::Palette palette;
    displayed_palette(palette);
    const auto now = std::chrono::steady_clock::now();
    Progress progress{options.count >= PROGRESS_FROM_COUNT && isatty(STDERR_FILENO) != 0, now, now};
    static Scaled scaled;
    start_scaled(scaled, options);
    return capture_frames(frames, options, palette, scaled, progress);
}

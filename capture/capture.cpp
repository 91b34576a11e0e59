#include "capture/capture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "backends/headless/headless.h"
#include "capture/scaled/scaled_picture.h"
#include "capture/video_writer.h"
#include "capture/writers.h"
#include "display/display.h"
#include "effect/effect.h"
#include "output/file_system.h"
#include "output/messages.h"
#include "output/output_file.h"
#include "output/stop_signals.h"

namespace capture {

// The file output layer speaks as tilewave-capture.
const Program PROGRAM{PROGRAM_NAME, EXIT_OUT_OF_MEMORY};

namespace {

constexpr std::int64_t PROGRESS_FROM_COUNT = 100;

// The running effect's frames on the headless backend, from the start the
// options give, one driver step apart. The work image is the tool's own, so
// that nothing here allocates: out of memory is out_of_memory's one line.
struct Frames {
    std::uint8_t work_image[effect::SCREEN_BYTES];
    std::uint8_t frame_buffer[effect::SCREEN_BYTES];
    float effect_time;
    std::int64_t next; // the next frame to compose, counted from the first
};

void start_frames(Frames& frames, const Options& options) {
    display::enter_graphics_mode();
    effect::work_buffer = frames.work_image;
    frames.effect_time =
        options.start_at_time ? options.start_time : effect::time_after_frames(options.first_frame);
    frames.next = 0;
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

void displayed_palette(Palette& palette) {
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        palette[i] = platform::dac::displayed_entry(static_cast<std::uint8_t>(i));
    }
}

// Whether the format holds the picture scaled: video always, PNG and GIF at
// a --size other than the frame's own.
bool holds_scaled(const Options& options, const FormatInfo& format) {
    return format.sizes == Sizes::scaled ||
           (format.sizes == Sizes::frame_or_scaled && options.size_given &&
            !is_native_size(options.width, options.height));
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
        set_progress_line_open(done != count);
        if (done == count) {
            std::fputc('\n', stderr);
        }
    }
}

// Nothing of the run stays behind; the status tells the signal.
int stopped(FrameWriter& writer) {
    writer.discard();
    discard_outputs();
    return 128 + stop_signal();
}

int failed(FrameWriter& writer, std::string& message, std::string error) {
    writer.discard();
    discard_outputs();
    message = std::move(error);
    return EXIT_BAD_INPUT;
}

} // namespace

int run_capture(const Options& options, std::string& message) {
    if (options.path == "-" && file_system::is_terminal(STDOUT_FILENO)) {
        message = "standard output is a terminal: redirect it, or give -o PATH";
        return EXIT_BAD_INPUT;
    }
    const FormatInfo& format = format_info(options.format);
    // MP4 goes back into its file to put its index first: a device, a FIFO
    // or a link to one is refused before anything is opened, since opening a
    // FIFO waits for a reader.
    if (!format.streams && format.needs_libav && is_device_or_fifo(options.path)) {
        message = quoted(options.path) + ": " + MP4_NEEDS_A_FILE;
        return EXIT_BAD_INPUT;
    }
    static Frames frames;
    start_frames(frames, options);
    Palette palette;
    displayed_palette(palette);
    static ScaledPicture scaled;
    const bool scaling = holds_scaled(options, format);
    // A video's encoders scale each frame on their own threads.
    const bool loop_scales = scaling && format.sizes == Sizes::frame_or_scaled;
    if (loop_scales) {
        prepare_picture(scaled, options.width, options.height);
    }
    // GIF keeps its own rate; video takes --rate.
    const Rate rate = format.rate_option ? options.rate : format.rate;
    const std::int64_t count =
        format.timing == Timing::at_rate ? output_frames(options.count, rate) : options.count;
    const Run run{options, format, palette, scaling, count};
    // Output frame k starts k / rate seconds in and shows the effect frame
    // on screen then; the other formats write every effect frame.
    const auto now = std::chrono::steady_clock::now();
    Progress progress{options.progress_allowed && options.count >= PROGRESS_FROM_COUNT, now, now};

    const std::unique_ptr<FrameWriter> writer = format.make_writer();
    std::string error;
    if (!writer->begin(run, error)) {
        return failed(*writer, message, error);
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (stop_signal() != 0) {
            return stopped(*writer);
        }
        const std::uint8_t* indices = format.timing == Timing::at_rate
                                          ? frame_at(frames, frame_on_screen(i, rate))
                                          : next_frame(frames);
        if (loop_scales) {
            scale_frame(scaled, indices);
        }
        if (!writer->add(Frame{i, indices, loop_scales ? &scaled : nullptr}, error)) {
            return failed(*writer, message, error);
        }
        report_progress(progress, i + 1, count);
    }
    if (!writer->finish(error)) {
        return failed(*writer, message, error);
    }
    if (stop_signal() != 0) {
        return stopped(*writer);
    }
    if (!commit_outputs(error)) {
        if (stop_signal() != 0) {
            return 128 + stop_signal();
        }
        message = error;
        return EXIT_BAD_INPUT;
    }
    return 0;
}

} // namespace capture

/*
 * Ties each output format to its properties and to the class that writes it. A writer comes from
 * the make_writer pointer in its row of FORMATS, then takes begin once, add for each frame in
 * turn, and finish at the end or discard when the run is given up. PngWriter opens and closes a
 * file within add; the other writers share StreamWriter, which keeps one output open from begin to
 * finish. The lookups and the list functions for messages read the same constant tables, so a new
 * row shows up in both.
 */
#include "capture/formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "capture/video_writer.h"
#include "capture/writers.h"
#include "display/display.h"
#include "output/messages.h"
#include "output/output_file.h"

namespace capture {

namespace {

constexpr Size FRAME{NATIVE_WIDTH, NATIVE_HEIGHT};
constexpr Size VIDEO{1440, 1080}; // the default video size: 1080 lines at 4:3

using enum Sizes;
using enum Timing;
using enum Codec;

// One row a format. streams: can go to standard output or a pipe; libav:
// written through FFmpeg's libraries; size: without --size; rate: without
// --rate; codecs: the video codecs it carries, its default first. Then the
// writer and the format's lines in --help.
// clang-format off
const FormatInfo FORMATS[] = {
// format         name    extensions streams libav sizes          size   timing        --rate
//                                                                codecs
  {Format::png,  "png",  {"png"},  false, false, frame_or_scaled, FRAME, each_refresh, false,
   VIDEO_RATE,   {},
   make_png_writer, "one 8-bit indexed PNG a frame; for C > 1 PATH holds %d\n"
                    "(or %06d and the like) for the frame number"},
  {Format::gif,  "gif",  {"gif"},  true,  false, frame_or_scaled, FRAME, at_rate,      false,
   GIF_RATE,     {},
   make_gif_writer, "one looping animated GIF at the effect's speed"},
  {Format::y4m,  "y4m",  {"y4m"},  true,  false, frame,           FRAME, each_refresh, false,
   VIDEO_RATE,   {},
   make_y4m_writer, "a YUV4MPEG2 video stream at 70.086 frames a second"},
  {Format::raw,  "raw",  {"raw"},  true,  false, frame,           FRAME, each_refresh, false,
   VIDEO_RATE,   {},
   make_raw_writer, "64000 palette indices a frame, back to back"},
  {Format::mp4,  "mp4",  {"mp4"},  false, true,  scaled,          VIDEO, at_rate,      true,
   SHARING_RATE, {h264, av1, vp9},
   make_video_writer, "H.264 video, for sharing: plays everywhere, its index\nfirst"},
  {Format::webm, "webm", {"webm"}, true,  true,  scaled,          VIDEO, at_rate,      true,
   SHARING_RATE, {vp9, av1},
   make_video_writer, "VP9 video, for web pages: smaller than the mp4"},
  {Format::mkv,  "mkv",  {"mkv"},  true,  true,  scaled,          VIDEO, at_rate,      true,
   VIDEO_RATE,   {ffv1, h264, vp9, av1},
   make_video_writer, "FFV1 video, lossless: every grey kept exactly"},
};
// clang-format on

// The codecs, in the order --help and the messages list them.
constexpr CodecInfo CODECS[] = {
    {h264, "h264", true},
    {vp9, "vp9", true},
    {av1, "av1", true},
    {ffv1, "ffv1", false}, // 8-bit grey: any width and height
};

// The displayed palette when the frame is written as it is; 256 greys, each
// level itself, for the scaled picture.
void palette_of(const Run& run, Palette& palette) {
    // Scaled pictures hold grey levels instead of palette indices. Entry i is then the grey (i, i,
    // i), so that a pixel's level serves as its own index.
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette[i] = run.scaled ? platform::dac::Color{level, level, level} : run.palette[i];
    }
}

// The scaled picture's grey levels, one byte a pixel, into `levels`.
const std::uint8_t* grey_levels(const ScaledPicture& picture, std::vector<std::uint8_t>& levels) {
    // The buffer belongs to the caller so that its memory is reused from frame to frame. The
    // returned pointer leads into it and is good only until the next call with the same buffer.
    levels.resize(picture.pixels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = grey_of(picture.pixels[i]);
    }
    return levels.data();
}

// Reads errno when called, so it must directly follow the failed write. The GIF and video writers
// don't use it: their libraries' wrappers supply the reason as text.
std::string reason(const std::string& path) { return named(path) + ": " + std::strerror(errno); }

// One PNG file a frame, each opened, written and closed in turn.
class PngWriter : public FrameWriter {
  public:
    // Opens nothing yet. The run is kept by pointer and must outlive the writer. The pattern needs
    // no check here, since check_together has refused a bad one for PNG.
    bool begin(const Run& run, std::string&) override {
        run_ = &run;
        pattern_ = parse_frame_pattern(run.options.path);
        // Files are numbered by effect frame: --frame 100 --count 3 gives 100, 101 and 102. A
        // start by time has no frame number to go by, so its files count from 0.
        first_number_ = run.options.start_at_time ? 0 : run.options.first_frame;
        palette_of(run, palette_);
        return true;
    }
    bool add(const Frame& frame, std::string& error) override {
        // The sum is unsigned because the largest first frame already fills a signed 64-bit
        // number; a later frame of the same run would overflow one.
        const std::string path =
            frame_path(pattern_, first_number_ + static_cast<std::uint64_t>(frame.index));
        std::FILE* out = open_output(path, run_->frames > 1, error);
        if (out == nullptr) {
            return false;
        }
        // Greys go in without a palette, at the picture's own size; native frames are indices and
        // need the palette to mean anything.
        const bool written =
            frame.scaled != nullptr
                ? write_png(out, grey_levels(*frame.scaled, levels_), frame.scaled->width,
                            frame.scaled->height, nullptr, error)
                : write_png(out, frame.indices, FRAME.width, FRAME.height, &palette_, error);
        if (!written) {
            error = named(path) + ": " + error;
            return false;
        }
        return close_output(error);
    }
    // add has already closed each file it wrote, so nothing is left to complete.
    bool finish(std::string&) override { return true; }
    void discard() override {}

  private:
    const Run* run_ = nullptr;
    FramePattern pattern_;
    std::uint64_t first_number_ = 0;
    Palette palette_;
    std::vector<std::uint8_t> levels_;
};

// The writers of one stream: open once, closed when the last frame is in.
class StreamWriter : public FrameWriter {
  protected:
    // The path is copied for later messages, as write failures are reported long after the open.
    bool open(const Run& run, std::string& error) {
        path_ = run.options.path;
        out_ = open_output(path_, false, error);
        return out_ != nullptr;
    }
    // close_output takes no handle, because the output module keeps track of the open file itself.
    // out_ is only this class's view of it and is dropped first, so no later write can use it.
    bool close(std::string& error) {
        out_ = nullptr;
        return close_output(error);
    }
    std::string path_;
    std::FILE* out_ = nullptr;
};

// Holds a giflib stream on top of the open output. gif_ is non-null exactly while that stream is
// live, between a successful begin and finish or discard.
class GifWriter : public StreamWriter {
  public:
    bool begin(const Run& run, std::string& error) override {
        if (!open(run, error)) {
            return false;
        }
        count_ = run.options.count;
        // A local palette will do, as begin_gif writes the colours into the file's header before
        // it returns.
        Palette palette;
        palette_of(run, palette);
        gif_ = begin_gif(out_, palette, run.scaled ? run.options.width : FRAME.width,
                         run.scaled ? run.options.height : FRAME.height, error);
        if (gif_ == nullptr) {
            error = named(path_) + ": " + error;
        }
        return gif_ != nullptr;
    }
    bool add(const Frame& frame, std::string& error) override {
        const std::uint8_t* pixels =
            frame.scaled != nullptr ? grey_levels(*frame.scaled, levels_) : frame.indices;
        // The delay depends on the frame's place in the whole capture. For --count 700, about 9.99
        // s, there are 499 GIF frames: the first 498 last 2/100 s each, and the last 3/100 s to
        // reach 999/100 s.
        if (!add_gif_frame(gif_, pixels, gif_delay(frame.index, count_), error)) {
            error = named(path_) + ": " + error;
            return false;
        }
        return true;
    }
    bool finish(std::string& error) override {
        GifStream* gif = gif_;
        // Cleared before the call because end_gif frees the stream even when it fails; a discard
        // after that must not free it again.
        gif_ = nullptr;
        if (!end_gif(gif, error)) {
            error = named(path_) + ": " + error;
            return false;
        }
        return close(error);
    }
    // giflib frees its writer only when it closes the file, writing its
    // trailer, which goes where the run's output goes.
    void discard() override {
        // Null after a failed begin or after finish, when there is nothing left to free.
        if (gif_ != nullptr) {
            std::string ignored;
            end_gif(gif_, ignored);
            gif_ = nullptr;
        }
    }

  private:
    GifStream* gif_ = nullptr;
    // The number of effect frames captured, which gif_delay expects, not the number of GIF frames.
    std::int64_t count_ = 0;
    std::vector<std::uint8_t> levels_;
};

// Writes the stream header in begin and converts each frame's indices through the run's palette.
class Y4mWriter : public StreamWriter {
  public:
    bool begin(const Run& run, std::string& error) override {
        if (!open(run, error)) {
            return false;
        }
        // Points into the run, which must outlive the writer. The palette is used as it is,
        // without palette_of, since this format takes no scaled picture.
        palette_ = &run.palette;
        if (!write_y4m_header(out_)) {
            error = reason(path_);
            return false;
        }
        return true;
    }
    bool add(const Frame& frame, std::string& error) override {
        if (!write_y4m_frame(out_, frame.indices, *palette_)) {
            error = reason(path_);
            return false;
        }
        return true;
    }
    bool finish(std::string& error) override { return close(error); }
    void discard() override {}

  private:
    const Palette* palette_ = nullptr;
};

// Has neither header nor trailer: the output is just the frames' index bytes in order.
class RawWriter : public StreamWriter {
  public:
    bool begin(const Run& run, std::string& error) override { return open(run, error); }
    bool add(const Frame& frame, std::string& error) override {
        if (!write_raw_frame(out_, frame.indices)) {
            error = reason(path_);
            return false;
        }
        return true;
    }
    bool finish(std::string& error) override { return close(error); }
    void discard() override {}
};

// Drives the video stream as GifWriter does the GIF one: video_ is non-null only while the stream
// is live.
class VideoWriter : public StreamWriter {
  public:
    bool begin(const Run& run, std::string& error) override {
        if (!open(run, error)) {
            return false;
        }
        // The native frame keeps its pixels 5 wide to 6 tall; a fitted
        // picture has square pixels.
        const Options& o = run.options;
        // At 320 x 200, pixels of 5:6 give 320 * 5 to 200 * 6, or 1600 to 1200, which is 4:3.
        const bool native = is_native_size(o.width, o.height);
        video_ = begin_video(out_,
                             VideoSettings{o.format, o.codec, o.width, o.height, o.rate,
                                           native ? 5 : 1, native ? 6 : 1, run.frames},
                             error);
        if (video_ == nullptr) {
            error = named(path_) + ": " + error;
        }
        return video_ != nullptr;
    }
    bool add(const Frame& frame, std::string& error) override {
        // Hands over the native indices, not a scaled picture, because the video writer does the
        // scaling to the size given in begin.
        if (!add_video_frame(video_, frame.indices, error)) {
            error = named(path_) + ": " + error;
            return false;
        }
        return true;
    }
    bool finish(std::string& error) override {
        VideoStream* video = video_;
        // Given up before the call, so that a discard after a failed end_video finds nothing to
        // release.
        video_ = nullptr;
        if (!end_video(video, error)) {
            error = named(path_) + ": " + error;
            return false;
        }
        return close(error);
    }
    // Drops the stream through discard_video instead of end_video, as the run's result is not
    // wanted.
    void discard() override {
        if (video_ != nullptr) {
            discard_video(video_);
            video_ = nullptr;
        }
    }

  private:
    VideoStream* video_ = nullptr;
};

// Returns the base type for every writer class, so that the functions below all fit the table's
// make_writer pointer.
template <typename Writer> std::unique_ptr<FrameWriter> make() {
    return std::make_unique<Writer>();
}

} // namespace

std::unique_ptr<FrameWriter> make_png_writer() { return make<PngWriter>(); }
std::unique_ptr<FrameWriter> make_gif_writer() { return make<GifWriter>(); }
std::unique_ptr<FrameWriter> make_y4m_writer() { return make<Y4mWriter>(); }
std::unique_ptr<FrameWriter> make_raw_writer() { return make<RawWriter>(); }
// Shared by the mp4, webm and mkv rows; the writer tells them apart by the format and codec in the
// run's options.
std::unique_ptr<FrameWriter> make_video_writer() { return make<VideoWriter>(); }

std::span<const FormatInfo> formats() { return FORMATS; }

const FormatInfo& format_info(Format format) {
    for (const FormatInfo& info : FORMATS) {
        if (info.format == format) {
            return info;
        }
    }
    return FORMATS[0]; // every Format is in the table
}

// Matches the exact spelling, so "PNG" is not found. Extensions differ: extension_of lowers them
// before they are looked up.
const FormatInfo* format_named(std::string_view name) {
    for (const FormatInfo& info : FORMATS) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

const FormatInfo* format_with_extension(std::string_view extension) {
    for (const FormatInfo& info : FORMATS) {
        for (const char* own : info.extensions) {
            // Rows with one extension leave the second entry null, and comparing a string_view
            // with a null pointer is undefined, so the test comes first.
            if (own != nullptr && extension == own) {
                return &info;
            }
        }
    }
    return nullptr;
}

// Codec::none falls through to the h264 row, whose even_size is true. A caller must rule out
// formats without codecs before it relies on the answer.
const CodecInfo& codec_info(Codec codec) {
    for (const CodecInfo& info : CODECS) {
        if (info.codec == codec) {
            return info;
        }
    }
    return CODECS[0]; // every Codec but none is in the table
}

const CodecInfo* codec_named(std::string_view name) {
    for (const CodecInfo& info : CODECS) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

// Short codec lists are filled up with none, so without the first test a search for none would
// succeed in them.
bool carries(const FormatInfo& format, Codec codec) {
    return codec != Codec::none &&
           std::ranges::find(format.codecs, codec) != std::end(format.codecs);
}

std::string codec_list(const FormatInfo& format) {
    std::string list;
    // Counting the real codecs and then indexing from 0 works only because none stands at the end
    // of a list, never between codecs.
    const auto count = static_cast<std::size_t>(
        std::ranges::count_if(format.codecs, [](Codec codec) { return codec != Codec::none; }));
    for (std::size_t i = 0; i < count; ++i) {
        // Nothing goes before the first name, " or " before the last and a comma before the
        // others: mkv gives "ffv1, h264, vp9 or av1".
        list += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        list += codec_info(format.codecs[i]).name;
    }
    return list;
}

std::string codec_names() {
    std::string list;
    for (std::size_t i = 0; i < std::size(CODECS); ++i) {
        list += i == 0 ? "" : i + 1 == std::size(CODECS) ? " or " : ", ";
        list += CODECS[i].name;
    }
    return list;
}

std::string format_list(bool (*keep)(const FormatInfo&), const char* last) {
    // The names are gathered first because the separator depends on which name is the last one
    // kept.
    std::vector<const char*> names;
    for (const FormatInfo& info : FORMATS) {
        if (keep(info)) {
            names.push_back(info.name);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += i == 0 ? "" : i + 1 == names.size() ? last : ", ";
        list += names[i];
    }
    return list;
}

std::string named(const std::string& path) {
    return path == "-" ? std::string("standard output") : quoted(path);
}

} // namespace capture

// The writers of the formats tilewave-capture writes, one a format (see the
// table in formats.cpp), and the encoders they write through. Each encoder
// takes an open stream; the writer opens and closes the run's files through
// output_file.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/formats.h"
#include "capture/options.h"
#include "capture/scaled/scaled_picture.h"
#include "picture/dac.h"

namespace capture {

using Palette = platform::dac::Color[platform::dac::ENTRIES];

// One output frame as the writers take it.
struct Frame {
    std::int64_t index;          // counted from 0
    const std::uint8_t* indices; // the 320 x 200 frame, palette indices
    // The picture scaled to the run's size, or nullptr where the format holds
    // the frame as it is or its writer scales it (video).
    const ScaledPicture* scaled;
};

// What a writer knows of its run.
struct Run {
    const Options& options;
    const FormatInfo& format;
    const Palette& palette; // the displayed palette
    bool scaled;            // frames come scaled
    std::int64_t frames;    // how many output frames there are
};

// A format's writer: begin opens the output and writes what comes before
// the first frame, add writes one frame, finish writes what comes after the
// last and closes the output; on a failure each says why in one line (the
// file and the reason). discard frees what a run that ends early holds,
// writing nothing more; the run's files are then removed by the caller.
class FrameWriter {
  public:
    virtual ~FrameWriter() = default;
    virtual bool begin(const Run& run, std::string& error) = 0;
    virtual bool add(const Frame& frame, std::string& error) = 0;
    virtual bool finish(std::string& error) = 0;
    virtual void discard() = 0;
};

std::unique_ptr<FrameWriter> make_png_writer();
std::unique_ptr<FrameWriter> make_gif_writer();
std::unique_ptr<FrameWriter> make_y4m_writer();
std::unique_ptr<FrameWriter> make_raw_writer();
std::unique_ptr<FrameWriter> make_video_writer();

// How a message names the file being written: 'PATH', or standard output.
std::string named(const std::string& path);

// A PNG of width x height 8-bit pixels: palette indices with `palette` and a
// pHYs chunk giving the 5:6 pixel aspect, or with no palette grey levels with
// square pixels. On failure `error` holds the reason (a failed write's errno).
bool write_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
               const Palette* palette, std::string& error);

// An animated, looping GIF of width x height pixels written frame by frame.
struct GifStream;
GifStream* begin_gif(std::FILE* out, const Palette& palette, int width, int height,
                     std::string& error);
bool add_gif_frame(GifStream* gif, const std::uint8_t* indices, int delay_cs, std::string& error);
bool end_gif(GifStream* gif, std::string& error);

// YUV4MPEG2 at 70086:1000 frames a second, pixel aspect 5:6, the displayed
// greys as full-range luma with neutral 4:2:0 chroma.
bool write_y4m_header(std::FILE* out);
bool write_y4m_frame(std::FILE* out, const std::uint8_t* indices, const Palette& palette);

bool write_raw_frame(std::FILE* out, const std::uint8_t* indices);

} // namespace capture

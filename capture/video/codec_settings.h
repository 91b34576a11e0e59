// Which encoder writes each video format, with which settings.
#pragma once

#include <cstdint>
#include <string>

#include "capture/video/video_stream.h"
#include "capture/video_writer.h"

namespace capture {

// The muxer's name for the container.
const char* muxer_of(Format container);

// The muxer's options for the container, for the caller to free; faststart
// only where the file can be read back.
AVDictionary* muxer_options(Format container, bool can_read_back);

// How a video is encoded: in chunks of `chunk_frames` frames (the whole
// video where the codec does not restart at its keyframes), on `encoders`
// encoders at once, each with `threads` threads (0: the codec's own rule).
struct EncoderPlan {
    int encoders;
    int threads;
    std::int64_t chunk_frames;
};

EncoderPlan plan_encoders(const VideoSettings& settings);

// An encoder opened with the settings' size, rate and the format's
// settings, for a muxer of `format`; on failure nullptr, saying why in
// `error`.
AVCodecContext* open_encoder(const VideoSettings& settings, int threads,
                             const AVFormatContext* format, std::string& error);

} // namespace capture

// MP4, WebM and Matroska (H.264, VP9, AV1 or lossless FFV1) written through
// FFmpeg's libraries into an open stream, frame by frame: each frame is
// scaled to the video's size and encoded on the encoders' own threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/formats.h"
#include "capture/frame_timing.h"

namespace capture {

struct VideoSettings {
    Format container; // mp4, webm or mkv
    Codec codec;      // one the container carries
    int width;
    int height;
    Rate rate;
    // Pixel aspect, width to height: 5:6 for the native 320 x 200 frame.
    int aspect_w;
    int aspect_h;
    std::int64_t frames; // how many the video will have
};

// Why an MP4 is not written to a device, a FIFO or standard output.
inline constexpr const char* MP4_NEEDS_A_FILE =
    "mp4 needs a regular file to write its index into: give a file, or use webm or mkv";

struct VideoStream;

// Starts the container on `out`; on failure says why in `error`.
VideoStream* begin_video(std::FILE* out, const VideoSettings& settings, std::string& error);

// Hands over the next frame, 320 x 200 palette indices shown with the
// colours the DAC displayed when the video began; it is scaled and encoded
// while the caller goes on.
bool add_video_frame(VideoStream* video, const std::uint8_t* indices, std::string& error);

// Drains the encoder, finishes the container and frees the stream (also
// after a failure). Returns false if the end could not be written.
bool end_video(VideoStream* video, std::string& error);

// Frees the stream of a run that ends early, writing nothing more.
void discard_video(VideoStream* video);

} // namespace capture

// The state of one video being written, shared by the writer's parts: the
// custom I/O, the codec settings and the encoders' threads. A VideoStream
// owns every FFmpeg object it points to and frees them when it is
// destroyed, on every path.
//
// The caller hands over each frame as palette indices; an encoder's thread
// scales it, converts it and encodes it. A codec that restarts at its
// keyframes (VP9) has the video cut into chunks, one keyframe interval each,
// handed round to several encoders that run at once; their packets go into
// the file in the order of the chunks. Every other codec has one encoder
// and one chunk.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/scaled/scaled_picture.h"
#include "capture/video_writer.h"
#include "machine/video.h"

namespace capture {

// The bytes of one frame as the caller hands it over.
inline constexpr std::size_t FRAME_BYTES = platform::SCREEN_BYTES;

// One encoder at work: its thread, the frames waiting for it (a ring), its
// own picture and the encoder of the chunk it is on.
struct Encoder {
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder();

    std::thread thread;
    // The ring, guarded by VideoStream::lock: `waiting` frames from `first`.
    std::vector<std::uint8_t> frames; // capacity x FRAME_BYTES
    std::vector<std::int64_t> pts;    // capacity
    int first = 0;
    int waiting = 0;
    // The encoder's thread's own.
    ScaledPicture picture;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVCodecContext* codec = nullptr; // the encoder of `chunk`, or none
    std::int64_t chunk = -1;
    bool sent = false; // a frame has gone to `codec`
};

// A chunk's packets that wait for the chunks before it to be written.
struct HeldChunk {
    std::vector<AVPacket*> packets;
    bool done = false;
};

struct VideoStream {
    VideoStream() = default;
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;
    ~VideoStream();

    VideoSettings settings{};
    std::FILE* out = nullptr;
    std::int64_t base = 0;           // where the container starts in a seekable stream
    std::int64_t read_position = 0;  // of the muxer's read-back, from `base`
    std::atomic<int> write_errno{0}; // set by the I/O under `muxing`
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVIOContext* io = nullptr;
    AVRational codec_time_base{};
    std::int64_t chunk_frames = 0; // frames a chunk
    int threads = 0;               // each encoder's
    std::int64_t next_pts = 0;     // of the caller's next frame
    bool full_range = false;

    // Guards the encoders' rings and the flags below.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Encoder>> encoders;
    bool closing = false;  // no frame comes any more
    bool stopping = false; // the run ends early: the encoders drop what they hold
    bool failed = false;
    std::string encode_error; // the first failure's, set with `failed`

    // Guards the muxer: the chunk whose packets go into the file now, and
    // the later chunks' packets.
    std::mutex muxing;
    std::int64_t writing_chunk = 0;
    std::map<std::int64_t, HeldChunk> held;
};

using OwnedVideo = std::unique_ptr<VideoStream>;

// "what: reason", the reason from the failed write if there was one, else
// from FFmpeg's code.
std::string failure(const VideoStream& video, const char* what, int code);

std::string av_error(int code);

} // namespace capture

#include "tools/capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "tools/capture/file_system.h"
#include "tools/capture/scaled_picture.h"

namespace capture {

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;
constexpr std::uint8_t NEUTRAL_CHROMA = 128;

// Encoder settings per container, chosen so that the sharp single-pixel
// patterns keep at least 32 dB at 1440 x 1080 on every frame; x264 encodes
// that faster than real time, libvpx's fastest mode does not quite.
struct Codec {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixel_format;
    const char* options[8][2];
};

constexpr Codec CODECS[] = {
    {"mp4", "libx264", AV_PIX_FMT_YUV420P, {{"preset", "veryfast"}, {"crf", "16"}}},
    {"webm",
     "libvpx-vp9",
     AV_PIX_FMT_YUV420P,
     {{"crf", "30"},
      {"b", "0"}, // constant quality
      {"deadline", "realtime"},
      {"cpu-used", "8"},
      {"row-mt", "1"},
      {"tile-columns", "2"}}},
    // Every grey kept exactly: 8-bit grey, full range, lossless.
    {"matroska", "ffv1", AV_PIX_FMT_GRAY8, {{"level", "3"}, {"slices", "16"}, {"g", "1"}}},
};

// In the order of the video formats in Format.
const Codec& codec_of(Format container) {
    return CODECS[static_cast<int>(container) - static_cast<int>(Format::mp4)];
}

// A counting semaphore of a mutex and a condition variable. libstdc++'s
// std::counting_semaphore can miss a wake-up where the system has no futex
// (Windows): the encoder thread then sleeps on a filled frame and the run
// never ends.
class Semaphore {
public:
    explicit Semaphore(int count) : count_(count) {}
    void acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_;
};

} // namespace

struct VideoStream {
    std::FILE* out = nullptr;
    std::int64_t base = 0; // where the container starts in a seekable stream
    int write_errno = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t next_pts = 0;
    bool full_range = false;
    // The caller fills one frame while the encoder thread encodes the other:
    // the effect, the scaling and the encoder's own work on its calling
    // thread run side by side.
    AVFrame* frames[2] = {};
    int filling = 0; // the slot the caller fills next
    Semaphore free_slots{2};
    Semaphore filled{0};
    std::thread encoder;
    bool closing = false; // set before the last release of `filled`
    std::atomic<bool> failed{false};
    std::string encode_error; // set by the encoder thread before `failed`
};

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

// The write callback of libavformat's custom I/O: everything goes to the
// caller's stream, so its file handling (temporary name, rename, removal)
// applies unchanged.
int write_bytes(void* opaque, WrittenBytes bytes, int size) {
    auto* video = static_cast<VideoStream*>(opaque);
    if (file_system::write_to(video->out, bytes, static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size)) {
        video->write_errno = errno != 0 ? errno : EIO;
        return AVERROR(video->write_errno);
    }
    return size;
}

std::int64_t seek_bytes(void* opaque, std::int64_t offset, int whence) {
    auto* video = static_cast<VideoStream*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        if (!file_system::flush(video->out) || fstat(fileno(video->out), &status) != 0) {
            return AVERROR(errno);
        }
        return status.st_size - video->base;
    }
    const off_t target =
        whence == SEEK_SET ? static_cast<off_t>(video->base + offset) : static_cast<off_t>(offset);
    if (fseeko(video->out, target, whence) != 0) {
        return AVERROR(errno);
    }
    return ftello(video->out) - video->base;
}

// A regular file, not opened for appending: the muxer may go back and write
// an index or sizes.
bool seekable(std::FILE* out, std::int64_t& base) {
    if (!file_system::can_seek(fileno(out))) {
        return false;
    }
    base = ftello(out);
    return base >= 0;
}

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string failure(VideoStream* video, const char* what, int code) {
    const std::string reason =
        video->write_errno != 0 ? std::strerror(video->write_errno) : av_error(code);
    return std::string(what) + ": " + reason;
}

void free_video(VideoStream* video) {
    avcodec_free_context(&video->codec);
    av_frame_free(&video->frames[0]);
    av_frame_free(&video->frames[1]);
    av_packet_free(&video->packet);
    if (video->format != nullptr) {
        video->format->pb = nullptr;
        avformat_free_context(video->format);
    }
    if (video->io != nullptr) {
        av_freep(&video->io->buffer);
        avio_context_free(&video->io);
    }
    delete video;
}

// Hands every packet the encoder has ready to the muxer.
bool drain_packets(VideoStream* video, std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(video->codec, video->packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            error = failure(video, "the video could not be encoded", got);
            return false;
        }
        av_packet_rescale_ts(video->packet, video->codec->time_base, video->stream->time_base);
        video->packet->stream_index = video->stream->index;
        const int written = av_interleaved_write_frame(video->format, video->packet);
        if (written < 0) {
            error = failure(video, "the video could not be written", written);
            return false;
        }
    }
}

// The encoder thread: encodes and writes each filled frame in turn until the
// caller closes.
void encode_frames(VideoStream* video) {
    for (int slot = 0;; slot ^= 1) {
        video->filled.acquire();
        if (video->closing) {
            return;
        }
        if (!video->failed) {
            std::string error;
            const int sent = avcodec_send_frame(video->codec, video->frames[slot]);
            if (sent < 0) {
                error = failure(video, "the video could not be encoded", sent);
            }
            if (sent < 0 || !drain_packets(video, error)) {
                video->encode_error = error;
                video->failed = true;
            }
        }
        video->free_slots.release();
    }
}

// Waits until both frames are encoded, then ends the encoder thread.
void stop_encoder(VideoStream* video) {
    video->free_slots.acquire();
    video->free_slots.acquire();
    video->closing = true;
    video->filled.release();
    video->encoder.join();
}

bool open_encoder(VideoStream* video, const VideoSettings& settings, std::string& error) {
    const Codec& codec = codec_of(settings.container);
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (encoder == nullptr) {
        error = std::string("this FFmpeg has no ") + codec.encoder + " encoder";
        return false;
    }
    video->codec = avcodec_alloc_context3(encoder);
    if (video->codec == nullptr) {
        error = "out of memory for the video encoder";
        return false;
    }
    AVCodecContext* c = video->codec;
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = codec.pixel_format;
    c->time_base =
        AVRational{static_cast<int>(settings.rate.den), static_cast<int>(settings.rate.num)};
    c->framerate =
        AVRational{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
    c->sample_aspect_ratio = AVRational{settings.aspect_w, settings.aspect_h};
    c->thread_count = 0; // as many as the machine has
    const bool grey = codec.pixel_format == AV_PIX_FMT_GRAY8;
    c->color_range = grey ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (!grey) {
        c->colorspace = AVCOL_SPC_BT709;
    }
    if (video->format->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    for (const auto& option : codec.options) {
        if (option[0] != nullptr) {
            av_dict_set(&options, option[0], option[1], 0);
        }
    }
    const int opened = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error =
            std::string("the ") + codec.encoder + " encoder could not start: " + av_error(opened);
        return false;
    }
    video->full_range = grey;
    return true;
}

// A grey picture: the colour planes stay neutral. A copy the encoder makes
// writable keeps them.
void set_neutral_chroma(AVFrame* frame) {
    for (int plane = 1; plane < 3 && frame->data[plane] != nullptr; ++plane) {
        for (int y = 0; y < (frame->height + 1) / 2; ++y) {
            std::memset(frame->data[plane] +
                            static_cast<std::ptrdiff_t>(y) * frame->linesize[plane],
                        NEUTRAL_CHROMA, static_cast<std::size_t>((frame->width + 1) / 2));
        }
    }
}

} // namespace

VideoStream* begin_video(std::FILE* out, const VideoSettings& settings, std::string& error) {
    av_log_set_level(AV_LOG_QUIET); // failures are reported in one line of our own
    auto* video = new (std::nothrow) VideoStream;
    if (video == nullptr) {
        error = "out of memory for the video writer";
        return nullptr;
    }
    video->out = out;
    const Codec& codec = codec_of(settings.container);
    const bool can_seek = seekable(out, video->base);
    if (!can_seek && !format_info(settings.container).streams) {
        error = "mp4 needs a regular file to write its index into: give a file, or use webm or mkv";
        free_video(video);
        return nullptr;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    if (buffer != nullptr) {
        video->io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, video, nullptr, write_bytes,
                                       can_seek ? seek_bytes : nullptr);
    }
    if (video->io == nullptr) {
        av_free(buffer);
        error = "out of memory for the video writer";
        free_video(video);
        return nullptr;
    }
    video->io->seekable = can_seek ? AVIO_SEEKABLE_NORMAL : 0;
    if (avformat_alloc_output_context2(&video->format, nullptr, codec.muxer, nullptr) < 0) {
        error = std::string("this FFmpeg has no ") + codec.muxer + " muxer";
        free_video(video);
        return nullptr;
    }
    video->format->pb = video->io;
    video->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    video->frames[0] = av_frame_alloc();
    video->frames[1] = av_frame_alloc();
    video->packet = av_packet_alloc();
    video->stream = avformat_new_stream(video->format, nullptr);
    if (video->frames[0] == nullptr || video->frames[1] == nullptr || video->packet == nullptr ||
        video->stream == nullptr) {
        error = "out of memory for the video writer";
        free_video(video);
        return nullptr;
    }
    if (!open_encoder(video, settings, error)) {
        free_video(video);
        return nullptr;
    }
    video->stream->time_base = video->codec->time_base;
    video->stream->avg_frame_rate = video->codec->framerate;
    video->stream->sample_aspect_ratio = video->codec->sample_aspect_ratio;
    int result = avcodec_parameters_from_context(video->stream->codecpar, video->codec);
    for (AVFrame* frame : video->frames) {
        if (result >= 0) {
            frame->format = video->codec->pix_fmt;
            frame->width = settings.width;
            frame->height = settings.height;
            result = av_frame_get_buffer(frame, 0);
        }
        if (result >= 0) {
            set_neutral_chroma(frame);
        }
    }
    if (result >= 0) {
        result = avformat_write_header(video->format, nullptr);
    }
    if (result < 0) {
        error = failure(video, "the video could not be started", result);
        free_video(video);
        return nullptr;
    }
    try {
        video->encoder = std::thread(encode_frames, video);
    } catch (const std::system_error&) {
        error = "the video encoder's thread could not start";
        free_video(video);
        return nullptr;
    }
    return video;
}

bool add_video_frame(VideoStream* video, const std::uint32_t* pixels, std::string& error) {
    video->free_slots.acquire();
    if (video->failed) {
        error = video->encode_error;
        video->free_slots.release();
        return false;
    }
    AVFrame* frame = video->frames[video->filling];
    const int made = av_frame_make_writable(frame);
    if (made < 0) {
        error = failure(video, "the video could not be encoded", made);
        video->free_slots.release();
        return false;
    }
    // Locals: the byte stores below could otherwise alias the frame's fields
    // and keep the loops from vectorising.
    const int width = frame->width;
    const int height = frame->height;
    const bool full_range = video->full_range;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        const std::uint32_t* source = pixels + static_cast<std::ptrdiff_t>(y) * width;
        if (full_range) {
            for (int x = 0; x < width; ++x) {
                row[x] = grey_of(source[x]);
            }
        } else {
            // Limited range: 0..255 onto 16..235, rounded. v / 255 is
            // (v + 1 + (v >> 8)) >> 8 for v below 65535: 16-bit arithmetic
            // without a table, so that the loop vectorises.
            for (int x = 0; x < width; ++x) {
                const auto v = static_cast<std::uint16_t>(grey_of(source[x]) * 219 + 127);
                row[x] = static_cast<std::uint8_t>(16 + ((v + 1 + (v >> 8)) >> 8));
            }
        }
    }
    frame->pts = video->next_pts++;
    video->filling ^= 1;
    video->filled.release();
    return true;
}

bool end_video(VideoStream* video, std::string& error) {
    stop_encoder(video);
    if (video->failed) {
        error = video->encode_error;
        free_video(video);
        return false;
    }
    const int sent = avcodec_send_frame(video->codec, nullptr);
    bool ok = sent >= 0 && drain_packets(video, error);
    if (ok) {
        const int ended = av_write_trailer(video->format);
        avio_flush(video->io);
        if (ended < 0 || video->io->error < 0 || video->write_errno != 0) {
            error = failure(video, "the video could not be finished",
                            ended < 0 ? ended : video->io->error);
            ok = false;
        }
    } else if (error.empty()) {
        error = failure(video, "the video could not be finished", sent);
    }
    free_video(video);
    return ok;
}

void discard_video(VideoStream* video) {
    stop_encoder(video);
    free_video(video);
}

} // namespace capture

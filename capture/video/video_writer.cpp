#include "capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "output/file_system.h"
#include "capture/scaled_picture.h"

namespace capture {

const bool VIDEO_FORMATS = true;

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;
constexpr std::uint8_t NEUTRAL_CHROMA = 128;

// Encoder settings per container. The MP4 keeps the sharp single-pixel
// patterns at 32 dB or more at 1440 x 1080 on every frame, faster than real
// time. The WebM is libvpx's good-quality mode at its fastest setting that
// still spreads the rows of each tile over threads (row-mt works below
// cpu-used 5), at the quality that makes the default clip 0.84 times the
// MP4's bytes at a higher PSNR (bench/video_encode.sh): crf 32 is larger than
// 0.85 times, crf 34 below the MP4's PSNR.
// Faster WebM settings give up the size or the PSNR on this content: the
// realtime deadline (cpu-used 5 to 8, which spreads rows without the
// rate-distortion search) at crf 34 is 0.93 times the MP4's bytes at 0.5 dB
// below its PSNR; good at cpu-used 5 or more loses row-mt and is slower.
// Tile rows, tune-content screen, static-thresh, frame-parallel and aq-mode 0
// leave the good-mode frames as they are.
// x264's threads and look-ahead are bounded by the frame size (bound_x264);
// FFmpeg gives libvpx a thread a core, at most 16. libvpx 1.12 sizes its
// coefficient tokens by the frame alone (alloc_compressor_data: 772 tokens of
// 16 bytes for every 16 x 16 block, zeroed by vpx_calloc), whatever its
// deadline, tiles, row-mt or threads: 1.6 GB at 7680 x 4320, which with its
// frame buffers keeps the 8K WebM above 2 GiB.
struct Codec {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixel_format;
    const char* options[8][2];
    const char* muxer_options[2][2];
};

constexpr Codec CODECS[] = {
    {"mp4",
     "libx264",
     AV_PIX_FMT_YUV420P,
     {{"preset", "veryfast"}, {"crf", "16"}},
     // The index first, so that a player starts before the whole file is in.
     {{"movflags", "+faststart"}}},
    {"webm",
     "libvpx-vp9",
     AV_PIX_FMT_YUV420P,
     {{"crf", "33"},
      {"b", "0"}, // constant quality
      {"deadline", "good"},
      {"cpu-used", "4"},
      {"row-mt", "1"},
      {"tile-columns", "6"}, // as many as the width allows: 4 at 1440, 16 at 7680
      // In one pass libvpx makes the same frames without its look-ahead of 25
      // frames, which at 7680 x 4320 would hold 1.3 GB.
      {"lag-in-frames", "0"}},
     {}},
    // Every grey kept exactly: 8-bit grey, full range, lossless.
    {"matroska", "ffv1", AV_PIX_FMT_GRAY8, {{"level", "3"}, {"slices", "16"}, {"g", "1"}}, {}},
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

// A keyframe at least every 2 s, for players and editors to seek quickly:
// 120 frames at 60 frames a second.
int keyframe_interval(Rate rate) {
    return static_cast<int>(std::max<std::int64_t>(1, 2 * rate.num / rate.den));
}

} // namespace

struct VideoStream {
    std::FILE* out = nullptr;
    std::int64_t base = 0; // where the container starts in a seekable stream
    std::int64_t read_position = 0; // of the muxer's read-back, from `base`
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

// The read-back of faststart: once the whole MP4 is written, the muxer
// reads it again through a context of its own and moves it up to make room
// for the index in front. It reads ahead of where it writes, so what stdio
// still holds back is never what it reads.
int read_bytes(void* opaque, std::uint8_t* bytes, int size) {
    auto* video = static_cast<VideoStream*>(opaque);
    const std::int64_t got =
        file_system::read_at(fileno(video->out), bytes, static_cast<std::size_t>(size),
                             video->base + video->read_position);
    if (got < 0) {
        return AVERROR(errno);
    }
    if (got == 0) {
        return AVERROR_EOF;
    }
    video->read_position += got;
    return static_cast<int>(got);
}

std::int64_t seek_read(void* opaque, std::int64_t offset, int whence) {
    auto* video = static_cast<VideoStream*>(opaque);
    whence &= ~AVSEEK_FORCE;
    struct stat status {};
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if (fstat(fileno(video->out), &status) != 0) {
            return AVERROR(errno);
        }
    }
    const std::int64_t size = status.st_size - video->base;
    if (whence == AVSEEK_SIZE) {
        return size;
    }
    video->read_position = whence == SEEK_SET   ? offset
                           : whence == SEEK_CUR ? video->read_position + offset
                                                : size + offset;
    return video->read_position;
}

// The muxer's only other stream: the MP4 read back for faststart.
int open_read_back(AVFormatContext* format, AVIOContext** io, const char*, int flags,
                   AVDictionary**) {
    auto* video = static_cast<VideoStream*>(format->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(ENOSYS);
    }
    if (std::fflush(video->out) != 0) {
        video->write_errno = errno;
        return AVERROR(errno);
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    *io = buffer == nullptr ? nullptr
                            : avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, video, read_bytes,
                                                 nullptr, seek_read);
    if (*io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    video->read_position = 0;
    return 0;
}

int close_read_back(AVFormatContext*, AVIOContext* io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}

// Whether the stream's file can also be read, as the faststart read-back needs.
bool readable(std::FILE* out) { return file_system::readable(fileno(out)); }

// A regular file, not opened for appending: the muxer may go back and write
// an index or sizes.
bool seekable(std::FILE* out, std::int64_t& base) {
    if (!file_system::can_seek(fileno(out))) {
        return false;
    }
    base = ftello(out);
    return base >= 0;
}

void ignore_log(void*, int, const char*, std::va_list) {}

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

// x264's memory grows with its frame threads (it starts one and a half a
// core), its look-ahead and its B-frames, each holding whole frames: at
// 7680 x 4320 some 260 MB a thread and 90 MB a frame of look-ahead, 8 GB with
// its defaults on 15 cores. Its threads are bounded to 16, which keeps the
// default size, 1440 x 1080, under 0.5 GB on any machine. Above 2560 x 1440
// it has neither look-ahead nor B-frames (which there makes no larger file),
// and as many threads as 4 frames of 7680 x 4320 have pixels, from 4 to 16:
// under 2 GB at any size.
void bound_x264(AVCodecContext* c, AVDictionary** options) {
    constexpr int MAX_THREADS = 16;
    constexpr int MIN_THREADS = 4;
    constexpr std::int64_t LARGE_PIXELS = 2560 * 1440;
    constexpr std::int64_t THREAD_PIXELS = 4LL * 7680 * 4320;
    const std::int64_t pixels = std::int64_t{c->width} * c->height;
    int threads = MAX_THREADS;
    if (pixels > LARGE_PIXELS) {
        threads = static_cast<int>(std::clamp<std::int64_t>(THREAD_PIXELS / pixels, MIN_THREADS,
                                                            MAX_THREADS));
        c->max_b_frames = 0;
        av_dict_set(options, "rc-lookahead", "0", 0);
    }
    c->thread_count = std::min(std::max(1, av_cpu_count() * 3 / 2), threads);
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
    AVDictionary* options = nullptr;
    if (codec.pixel_format != AV_PIX_FMT_GRAY8) {
        c->gop_size = keyframe_interval(settings.rate);
    }
    if (settings.container == Format::mp4) {
        bound_x264(c, &options);
    }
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
    // The libraries' own lines (FFmpeg's, and x264's and libvpx's through it)
    // never reach the terminal: a failure is one line of tilewave-capture's.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(ignore_log);
    auto* video = new (std::nothrow) VideoStream;
    if (video == nullptr) {
        error = "out of memory for the video writer";
        return nullptr;
    }
    video->out = out;
    const Codec& codec = codec_of(settings.container);
    const bool can_seek = seekable(out, video->base);
    if (!can_seek && !format_info(settings.container).streams) {
        error = MP4_NEEDS_A_FILE;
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
    video->format->opaque = video;
    video->format->io_open = open_read_back;
    video->format->io_close2 = close_read_back;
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
    AVDictionary* muxer_options = nullptr;
    for (const auto& option : codec.muxer_options) {
        // Faststart reads the file back: one opened for writing only (a
        // link to a deleted file, written in place) keeps the index at the end.
        if (option[0] != nullptr && readable(out)) {
            av_dict_set(&muxer_options, option[0], option[1], 0);
        }
    }
    if (result >= 0) {
        result = avformat_write_header(video->format, &muxer_options);
    }
    av_dict_free(&muxer_options);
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

#include "capture/video_writer.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "capture/scaled_picture.h"
#include "capture/video/codec_settings.h"
#include "capture/video/custom_io.h"
#include "capture/video/encoder_thread.h"

namespace capture {

const bool VIDEO_FORMATS = true;

namespace {

constexpr std::uint8_t NEUTRAL_CHROMA = 128;

constexpr const char* NO_MEMORY = "out of memory for the video writer";

void ignore_log(void*, int, const char*, std::va_list) {}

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

// The stream's muxer, I/O, frames and encoder, up to the written header;
// on failure says why in `error`.
bool start(VideoStream& video, const VideoSettings& settings, std::string& error) {
    const bool can_seek = seekable(video);
    if (!can_seek && !format_info(settings.container).streams) {
        error = MP4_NEEDS_A_FILE;
        return false;
    }
    const char* muxer = muxer_of(settings.container);
    if (avformat_alloc_output_context2(&video.format, nullptr, muxer, nullptr) < 0) {
        error = std::string("this FFmpeg has no ") + muxer + " muxer";
        return false;
    }
    if (!attach_io(video, can_seek)) {
        error = NO_MEMORY;
        return false;
    }
    video.frames[0] = av_frame_alloc();
    video.frames[1] = av_frame_alloc();
    video.packet = av_packet_alloc();
    video.stream = avformat_new_stream(video.format, nullptr);
    if (video.frames[0] == nullptr || video.frames[1] == nullptr || video.packet == nullptr ||
        video.stream == nullptr) {
        error = NO_MEMORY;
        return false;
    }
    if (!open_encoder(video, settings, error)) {
        return false;
    }
    video.stream->time_base = video.codec->time_base;
    video.stream->avg_frame_rate = video.codec->framerate;
    video.stream->sample_aspect_ratio = video.codec->sample_aspect_ratio;
    int result = avcodec_parameters_from_context(video.stream->codecpar, video.codec);
    for (AVFrame* frame : video.frames) {
        if (result >= 0) {
            frame->format = video.codec->pix_fmt;
            frame->width = settings.width;
            frame->height = settings.height;
            result = av_frame_get_buffer(frame, 0);
        }
        if (result >= 0) {
            set_neutral_chroma(frame);
        }
    }
    AVDictionary* options = muxer_options(settings.container, readable(video.out));
    if (result >= 0) {
        result = avformat_write_header(video.format, &options);
    }
    av_dict_free(&options);
    if (result < 0) {
        error = failure(video, "the video could not be started", result);
        return false;
    }
    if (!start_encoder(video)) {
        error = "the video encoder's thread could not start";
        return false;
    }
    return true;
}

} // namespace

VideoStream::~VideoStream() {
    avcodec_free_context(&codec);
    av_frame_free(&frames[0]);
    av_frame_free(&frames[1]);
    av_packet_free(&packet);
    if (format != nullptr) {
        format->pb = nullptr;
        avformat_free_context(format);
    }
    free_io(io);
}

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string failure(const VideoStream& video, const char* what, int code) {
    const std::string reason =
        video.write_errno != 0 ? std::strerror(video.write_errno) : av_error(code);
    return std::string(what) + ": " + reason;
}

VideoStream* begin_video(std::FILE* out, const VideoSettings& settings, std::string& error) {
    // The libraries' own lines (FFmpeg's, and the encoders' through it)
    // never reach the terminal: a failure is one line of tilewave-capture's.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(ignore_log);
    OwnedVideo video(new (std::nothrow) VideoStream);
    if (video == nullptr) {
        error = NO_MEMORY;
        return nullptr;
    }
    video->out = out;
    if (!start(*video, settings, error)) {
        return nullptr;
    }
    return video.release();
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
        error = failure(*video, "the video could not be encoded", made);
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

bool end_video(VideoStream* stream, std::string& error) {
    const OwnedVideo video(stream);
    stop_encoder(*video);
    if (video->failed) {
        error = video->encode_error;
        return false;
    }
    const int sent = avcodec_send_frame(video->codec, nullptr);
    if (sent < 0 || !drain_packets(*video, error)) {
        if (error.empty()) {
            error = failure(*video, "the video could not be finished", sent);
        }
        return false;
    }
    const int ended = av_write_trailer(video->format);
    avio_flush(video->io);
    if (ended < 0 || video->io->error < 0 || video->write_errno != 0) {
        error = failure(*video, "the video could not be finished",
                        ended < 0 ? ended : video->io->error);
        return false;
    }
    return true;
}

void discard_video(VideoStream* stream) {
    const OwnedVideo video(stream);
    stop_encoder(*video);
    // SVT-AV1 ends its threads only once its pipeline is empty, and empties
    // it only at the end of a stream that holds a frame: a stream stopped
    // before its first frame is given one, then the frames in it are
    // drained, their packets dropped, before it is freed.
    if (video->codec->codec_id == AV_CODEC_ID_AV1) {
        if (video->next_pts == 0) {
            video->frames[0]->pts = 0;
            avcodec_send_frame(video->codec, video->frames[0]);
        }
        if (avcodec_send_frame(video->codec, nullptr) >= 0) {
            while (avcodec_receive_packet(video->codec, video->packet) >= 0) {
                av_packet_unref(video->packet);
            }
        }
    }
}

} // namespace capture

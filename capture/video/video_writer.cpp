/*
 * Carries one video from an open stdio stream to a finished container. begin_video sets up the
 * muxer, I/O and encoder threads and writes the header; add_video_frame then queues frames, and
 * end_video drains the encoders before writing the trailer. The caller owns the VideoStream in
 * between, and passing it to end_video or discard_video gives it up whatever the result.
 */
#include "capture/video_writer.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "capture/video/codec_settings.h"
#include "capture/video/custom_io.h"
#include "capture/video/encoder_thread.h"

namespace capture {

const bool VIDEO_FORMATS = true;

namespace {

constexpr const char* NO_MEMORY = "out of memory for the video writer";

void ignore_log(void*, int, const char*, std::va_list) {}

// The stream's muxer, I/O and encoders, up to the written header; on
// failure says why in `error`.
bool start(VideoStream& video, std::string& error) {
    const VideoSettings& settings = video.settings;
    const bool can_seek = seekable(video);
    // Checked before anything is allocated: a pipe, for example, is refused for a container whose
    // format does not stream.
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
    video.stream = avformat_new_stream(video.format, nullptr);
    if (video.stream == nullptr) {
        error = NO_MEMORY;
        return false;
    }
    const EncoderPlan plan = plan_encoders(settings);
    video.chunk_frames = plan.chunk_frames;
    video.threads = plan.threads;
    AVCodecContext* first = open_encoder(settings, plan.threads, video.format, error);
    if (first == nullptr) {
        return false;
    }
    // Kept apart from the stream's time base, which avformat_write_header may replace with one the
    // muxer prefers.
    video.codec_time_base = first->time_base;
    video.full_range = first->pix_fmt == AV_PIX_FMT_GRAY8;
    video.stream->time_base = first->time_base;
    video.stream->avg_frame_rate = first->framerate;
    video.stream->sample_aspect_ratio = first->sample_aspect_ratio;
    int result = avcodec_parameters_from_context(video.stream->codecpar, first);
    if (result < 0) {
        // No thread has taken the encoder yet, so this path must free it itself.
        avcodec_free_context(&first);
        error = failure(video, "the video could not be started", result);
        return false;
    }
    // From here the first encoder is its thread's, and freed with it.
    if (!start_encoders(video, plan.encoders, first, error)) {
        return false;
    }
    AVDictionary* options = muxer_options(settings.container, readable(video.out));
    result = avformat_write_header(video.format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (result < 0) {
        error = failure(video, "the video could not be started", result);
        return false;
    }
    return true;
}

} // namespace

VideoStream::~VideoStream() {
    // The threads stop first, before the encoders, packets and contexts are released.
    stop_encoders(*this);
    encoders.clear();
    for (auto& [chunk, packets] : held) {
        for (AVPacket*& packet : packets.packets) {
            av_packet_free(&packet);
        }
    }
    if (format != nullptr) {
        // The I/O context is released separately by free_io, so the format context drops its
        // pointer first.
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
    // A recorded write error outranks `code`: with ENOSPC the message ends in the system's text
    // for a full disk, not FFmpeg's.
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
    video->settings = settings;
    // A failed start may leave the stream half built; `video` still owns it, and the destructor
    // copes with a null format.
    if (!start(*video, error)) {
        return nullptr;
    }
    return video.release();
}

bool add_video_frame(VideoStream* video, const std::uint8_t* indices, std::string& error) {
    return queue_frame(*video, indices, error);
}

bool end_video(VideoStream* stream, std::string& error) {
    const OwnedVideo video(stream);
    if (!finish_encoders(*video, error)) {
        return false;
    }
    const int ended = av_write_trailer(video->format);
    // Pushes out buffered bytes so that a late write error shows in the check below.
    avio_flush(video->io);
    if (ended < 0 || video->io->error < 0 || video->write_errno != 0) {
        // If only write_errno is set, the code passed is 0, but failure() then reports the errno
        // instead.
        error = failure(*video, "the video could not be finished",
                        ended < 0 ? ended : video->io->error);
        return false;
    }
    return true;
}

void discard_video(VideoStream* stream) {
    const OwnedVideo video(stream);
    // The destructor calls this again, so stop_encoders has to accept a stream already stopped.
    stop_encoders(*video);
}

} // namespace capture

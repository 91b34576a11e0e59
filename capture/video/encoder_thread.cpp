#include "capture/video/encoder_thread.h"

#include <system_error>

namespace capture {

namespace {

// Encodes and writes each filled frame in turn until the caller closes.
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
                error = failure(*video, "the video could not be encoded", sent);
            }
            if (sent < 0 || !drain_packets(*video, error)) {
                video->encode_error = error;
                video->failed = true;
            }
        }
        video->free_slots.release();
    }
}

} // namespace

bool start_encoder(VideoStream& video) {
    try {
        video.encoder = std::thread(encode_frames, &video);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void stop_encoder(VideoStream& video) {
    video.free_slots.acquire();
    video.free_slots.acquire();
    video.closing = true;
    video.filled.release();
    video.encoder.join();
}

bool drain_packets(VideoStream& video, std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(video.codec, video.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            error = failure(video, "the video could not be encoded", got);
            return false;
        }
        av_packet_rescale_ts(video.packet, video.codec->time_base, video.stream->time_base);
        video.packet->stream_index = video.stream->index;
        const int written = av_interleaved_write_frame(video.format, video.packet);
        if (written < 0) {
            error = failure(video, "the video could not be written", written);
            return false;
        }
    }
}

} // namespace capture

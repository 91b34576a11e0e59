#include "capture/video/encoder_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "capture/video/codec_settings.h"

namespace capture {

namespace {

constexpr std::uint8_t NEUTRAL_CHROMA = 128;

// Frames one encoder holds when it is the only one: the caller composes the
// next while the encoder works on this one.
constexpr int ONE_ENCODER_FRAMES = 2;

// Frames each of several encoders holds: a whole chunk at up to 128 frames a
// second (the caller fills one encoder's chunk while the others encode
// theirs), some 16 MB at most at any rate.
constexpr int MAX_ENCODER_FRAMES = 256;

// The palette indices waiting in `slot` of the encoder's ring.
std::uint8_t* slot_indices(Encoder& encoder, int slot) {
    return encoder.frames.data() + static_cast<std::size_t>(slot) * FRAME_BYTES;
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

// The scaled greys as the codec's luma: full range for FFV1's grey, else
// 16..235.
void convert(AVFrame* frame, const std::uint32_t* pixels, bool full_range) {
    // Locals: the byte stores below could otherwise alias the frame's fields
    // and keep the loops from vectorising.
    const int width = frame->width;
    const int height = frame->height;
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
}

void fail(VideoStream& video, const std::string& error) {
    {
        const std::lock_guard guard(video.lock);
        if (!video.failed) {
            video.failed = true;
            video.encode_error = error;
        }
    }
    video.changed.notify_all();
}

bool write_packet(VideoStream& video, AVPacket* packet, std::string& error) {
    const int written = av_interleaved_write_frame(video.format, packet);
    if (written < 0) {
        error = failure(video, "the video could not be written", written);
        return false;
    }
    return true;
}

bool write_held(VideoStream& video, HeldChunk& chunk, std::string& error) {
    for (AVPacket*& packet : chunk.packets) {
        const bool written = write_packet(video, packet, error);
        av_packet_free(&packet);
        if (!written) {
            return false;
        }
    }
    chunk.packets.clear();
    return true;
}

// A packet of `chunk`: into the file if every chunk before it is written,
// else held until they are.
bool deliver(VideoStream& video, std::int64_t chunk, AVPacket* packet, std::string& error) {
    av_packet_rescale_ts(packet, video.codec_time_base, video.stream->time_base);
    packet->stream_index = video.stream->index;
    const std::lock_guard guard(video.muxing);
    if (chunk == video.writing_chunk) {
        return write_packet(video, packet, error);
    }
    AVPacket* held = av_packet_alloc();
    if (held == nullptr) {
        error = "out of memory for the video writer";
        return false;
    }
    av_packet_move_ref(held, packet);
    video.held[chunk].packets.push_back(held);
    return true;
}

// `chunk` has all its packets: the chunks after it that wait go into the
// file, as far as the first that is still being encoded.
bool chunk_done(VideoStream& video, std::int64_t chunk, std::string& error) {
    const std::lock_guard guard(video.muxing);
    if (chunk != video.writing_chunk) {
        video.held[chunk].done = true;
        return true;
    }
    for (++video.writing_chunk;; ++video.writing_chunk) {
        const auto next = video.held.find(video.writing_chunk);
        if (next == video.held.end()) {
            return true;
        }
        const bool done = next->second.done;
        if (!write_held(video, next->second, error)) {
            return false;
        }
        video.held.erase(next);
        if (!done) {
            return true;
        }
    }
}

bool drain(VideoStream& video, Encoder& encoder, std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(encoder.codec, encoder.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            error = failure(video, "the video could not be encoded", got);
            return false;
        }
        if (!deliver(video, encoder.chunk, encoder.packet, error)) {
            return false;
        }
    }
}

// Ends the chunk the encoder is on: its last packets, then its encoder.
bool end_chunk(VideoStream& video, Encoder& encoder, std::string& error) {
    if (encoder.codec == nullptr) {
        return true;
    }
    const int sent = avcodec_send_frame(encoder.codec, nullptr);
    if (sent < 0) {
        error = failure(video, "the video could not be finished", sent);
        return false;
    }
    if (!drain(video, encoder, error) || !chunk_done(video, encoder.chunk, error)) {
        return false;
    }
    avcodec_free_context(&encoder.codec);
    return true;
}

// The frame in `slot` scaled and converted into encoder.frame, for the
// encoder of its chunk (opened here when the chunk starts).
bool prepare_frame(VideoStream& video, Encoder& encoder, int slot, std::string& error) {
    const std::int64_t pts = encoder.pts[static_cast<std::size_t>(slot)];
    const std::int64_t chunk = pts / video.chunk_frames;
    if (chunk != encoder.chunk) {
        if (!end_chunk(video, encoder, error)) {
            return false;
        }
        encoder.codec = open_encoder(video.settings, video.threads, video.format, error);
        if (encoder.codec == nullptr) {
            return false;
        }
        encoder.chunk = chunk;
        encoder.sent = false;
    }
    scale_frame(encoder.picture, slot_indices(encoder, slot));
    const int made = av_frame_make_writable(encoder.frame);
    if (made < 0) {
        error = failure(video, "the video could not be encoded", made);
        return false;
    }
    convert(encoder.frame, encoder.picture.pixels.data(), video.full_range);
    encoder.frame->pts = pts;
    return true;
}

// Drops what the encoder holds. SVT-AV1 ends its threads only once its
// pipeline is empty, and empties it only at the end of a stream that holds
// a frame: a stream stopped before its first frame is given one, then the
// frames in it are drained, their packets dropped, before it is freed.
void drop_chunk(Encoder& encoder) {
    if (encoder.codec == nullptr) {
        return;
    }
    if (encoder.codec->codec_id == AV_CODEC_ID_AV1) {
        if (!encoder.sent) {
            encoder.frame->pts = 0;
            avcodec_send_frame(encoder.codec, encoder.frame);
        }
        if (avcodec_send_frame(encoder.codec, nullptr) >= 0) {
            while (avcodec_receive_packet(encoder.codec, encoder.packet) >= 0) {
                av_packet_unref(encoder.packet);
            }
        }
    }
    avcodec_free_context(&encoder.codec);
}

// Encodes each frame the encoder is given, chunk by chunk, until the caller
// closes (then its last chunk ends) or stops, or an encoder fails.
void run_encoder(VideoStream* video, Encoder* encoder) {
    const int capacity = static_cast<int>(encoder->pts.size());
    std::string error;
    for (;;) {
        int slot = 0;
        {
            std::unique_lock guard(video->lock);
            video->changed.wait(guard, [&] {
                return encoder->waiting > 0 || video->closing || video->stopping || video->failed;
            });
            if (video->stopping || video->failed || encoder->waiting == 0) {
                break;
            }
            slot = encoder->first;
        }
        // The slot stays taken while its indices are scaled.
        const bool converted = prepare_frame(*video, *encoder, slot, error);
        {
            const std::lock_guard guard(video->lock);
            encoder->first = (encoder->first + 1) % capacity;
            --encoder->waiting;
        }
        video->changed.notify_all();
        if (!converted) {
            fail(*video, error);
            break;
        }
        const int sent = avcodec_send_frame(encoder->codec, encoder->frame);
        encoder->sent = true;
        if (sent < 0) {
            fail(*video, failure(*video, "the video could not be encoded", sent));
            break;
        }
        if (!drain(*video, *encoder, error)) {
            fail(*video, error);
            break;
        }
    }
    bool ending = false;
    {
        const std::lock_guard guard(video->lock);
        ending = video->closing && !video->stopping && !video->failed;
    }
    if (ending && !end_chunk(*video, *encoder, error)) {
        fail(*video, error);
    }
    drop_chunk(*encoder);
}

} // namespace

Encoder::~Encoder() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

bool start_encoders(VideoStream& video, int count, AVCodecContext* first_codec,
                    std::string& error) {
    const int capacity =
        count == 1
            ? ONE_ENCODER_FRAMES
            : static_cast<int>(std::min<std::int64_t>(video.chunk_frames, MAX_ENCODER_FRAMES));
    for (int i = 0; i < count; ++i) {
        auto encoder = std::make_unique<Encoder>();
        if (i == 0) {
            encoder->codec = first_codec;
            encoder->chunk = 0;
        }
        encoder->frames.resize(static_cast<std::size_t>(capacity) * FRAME_BYTES);
        encoder->pts.resize(static_cast<std::size_t>(capacity));
        prepare_picture(encoder->picture, video.settings.width, video.settings.height);
        encoder->frame = av_frame_alloc();
        encoder->packet = av_packet_alloc();
        if (encoder->frame == nullptr || encoder->packet == nullptr) {
            error = "out of memory for the video writer";
            return false;
        }
        encoder->frame->format = first_codec->pix_fmt;
        encoder->frame->width = video.settings.width;
        encoder->frame->height = video.settings.height;
        const int result = av_frame_get_buffer(encoder->frame, 0);
        if (result < 0) {
            error = failure(video, "the video could not be started", result);
            return false;
        }
        set_neutral_chroma(encoder->frame);
        video.encoders.push_back(std::move(encoder));
    }
    for (const auto& encoder : video.encoders) {
        try {
            encoder->thread = std::thread(run_encoder, &video, encoder.get());
        } catch (const std::system_error&) {
            stop_encoders(video);
            error = "the video encoder's thread could not start";
            return false;
        }
    }
    return true;
}

bool queue_frame(VideoStream& video, const std::uint8_t* indices, std::string& error) {
    const std::int64_t chunk = video.next_pts / video.chunk_frames;
    Encoder& encoder = *video.encoders[static_cast<std::size_t>(
        chunk % static_cast<std::int64_t>(video.encoders.size()))];
    const int capacity = static_cast<int>(encoder.pts.size());
    {
        std::unique_lock guard(video.lock);
        video.changed.wait(guard, [&] { return encoder.waiting < capacity || video.failed; });
        if (video.failed) {
            error = video.encode_error;
            return false;
        }
        const int slot = (encoder.first + encoder.waiting) % capacity;
        std::memcpy(slot_indices(encoder, slot), indices, FRAME_BYTES);
        encoder.pts[static_cast<std::size_t>(slot)] = video.next_pts++;
        ++encoder.waiting;
    }
    video.changed.notify_all();
    return true;
}

namespace {

void join(VideoStream& video) {
    video.changed.notify_all();
    for (const auto& encoder : video.encoders) {
        if (encoder->thread.joinable()) {
            encoder->thread.join();
        }
    }
}

} // namespace

bool finish_encoders(VideoStream& video, std::string& error) {
    {
        const std::lock_guard guard(video.lock);
        video.closing = true;
    }
    join(video);
    if (video.failed) {
        error = video.encode_error;
        return false;
    }
    return true;
}

void stop_encoders(VideoStream& video) {
    {
        const std::lock_guard guard(video.lock);
        video.stopping = true;
    }
    join(video);
}

} // namespace capture

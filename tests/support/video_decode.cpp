/*
 * Opens a file through libavformat, decodes it with libavcodec and gathers what it finds in one
 * DecodedVideo. Both entry points run open_video first, which fills in the stream's properties,
 * then decode_frames, which feeds packets to the decoder and lets receive_frames record timestamps
 * and hand chosen frames to keep_frame. Failure travels back as a false return with a message in
 * video.error, and ok turns true only once decoding has finished. The entry points own the format
 * and codec contexts and release them on success and failure alike.
 */
#include "tests/support/video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <limits>

namespace {

// Reads plane 0 alone, one byte a pixel, so chroma plays no part. Each call appends one entry to
// kept and one to mean_luma, which keeps the two lists aligned by index. A range that is not
// marked as full, including an unspecified one, counts as limited.
void keep_frame(const AVFrame* frame, DecodedVideo& video) {
    const bool limited = frame->color_range != AVCOL_RANGE_JPEG;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame->width) * frame->height);
    double luma_sum = 0.0;
    for (int y = 0; y < frame->height; ++y) {
        // Rows are linesize bytes apart, which may be more than the width because of padding.
        const std::uint8_t* row =
            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            luma_sum += row[x];
            // Luma 16 becomes 0, 235 becomes 255, and 126 gives 110 * 255 / 219 = 128.08, so 128.
            const int level =
                limited ? static_cast<int>(std::lround((row[x] - 16) * 255.0 / 219.0)) : row[x];
            // Limited-range luma can stray outside 16..235: 10 widens to -7 and 240 to 261, which
            // would wrap around in a byte if not clamped.
            grey[static_cast<std::size_t>(y) * frame->width + x] =
                static_cast<std::uint8_t>(level < 0     ? 0
                                          : level > 255 ? 255
                                                        : level);
        }
    }
    video.kept.push_back(std::move(grey));
    video.mean_luma.push_back(luma_sum / (static_cast<double>(frame->width) * frame->height));
}

// Drains the decoder until it wants another packet or has reached its end; both count as success.
bool receive_frames(AVCodecContext* codec, AVFrame* frame, const std::set<int>& keep,
                    const std::int64_t* target, DecodedVideo& video) {
    for (;;) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            video.error = "decoding failed";
            return false;
        }
        const std::int64_t pts = frame->best_effort_timestamp;
        // With a target, keep is ignored and the first frame at or after it is taken. Otherwise
        // pts.size() is this frame's zero-based index in output order, which holds only because
        // its pts is appended afterwards.
        if (target != nullptr ? pts >= *target && video.kept.empty()
                              : keep.count(static_cast<int>(video.pts.size())) != 0) {
            keep_frame(frame, video);
        }
        video.pts.push_back(pts);
        av_frame_unref(frame);
    }
}

} // namespace

namespace {

// The file's one stream and an open decoder for it, with the stream's
// properties in `video`; false with video.error set otherwise.
bool open_video(const std::string& path, DecodedVideo& video, AVFormatContext*& format,
                AVCodecContext*& codec) {
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
        video.error = "not a video file with one stream: " + path;
        return false;
    }
    const AVStream* stream = format->streams[0];
    // AV1 through libdav1d, as ffmpeg reads it.
    const AVCodec* decoder = stream->codecpar->codec_id == AV_CODEC_ID_AV1
                                 ? avcodec_find_decoder_by_name("libdav1d")
                                 : avcodec_find_decoder(stream->codecpar->codec_id);
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    // Zero lets FFmpeg choose the thread count; it has to be set before the codec is opened.
    codec->thread_count = 0;
    if (decoder == nullptr || avcodec_open2(codec, decoder, nullptr) < 0) {
        video.error = "no decoder";
        return false;
    }
    video.container = format->iformat->name;
    video.codec = avcodec_get_name(stream->codecpar->codec_id);
    video.decoder = decoder->name;
    const char* pixel_format = av_get_pix_fmt_name(codec->pix_fmt);
    video.pixel_format = pixel_format != nullptr ? pixel_format : "";
    video.color_range = codec->color_range == AVCOL_RANGE_JPEG ? "pc" : "tv";
    video.color_tags = std::string(av_color_primaries_name(stream->codecpar->color_primaries)) +
                       "/" + av_color_transfer_name(stream->codecpar->color_trc) + "/" +
                       av_color_space_name(stream->codecpar->color_space);
    video.width = codec->width;
    video.height = codec->height;
    // The container's aspect where it has one, else the codec's.
    const AVRational aspect = stream->sample_aspect_ratio.num != 0
                                  ? stream->sample_aspect_ratio
                                  : stream->codecpar->sample_aspect_ratio;
    video.aspect_num = aspect.num;
    video.aspect_den = aspect.den;
    video.rate_num = stream->avg_frame_rate.num;
    video.rate_den = stream->avg_frame_rate.den;
    video.time_base_num = stream->time_base.num;
    video.time_base_den = stream->time_base.den;
    return true;
}

// Decodes every frame from where the demuxer stands, or with `target` set,
// up to the first frame at or after it, keeping that one alone.
void decode_frames(AVFormatContext* format, AVCodecContext* codec, const std::set<int>& keep,
                   const std::int64_t* target, DecodedVideo& video) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    // Kept frames end the decoding only when there is a target; a whole-file read goes on after
    // keeping some.
    const auto found = [&] { return target != nullptr && !video.kept.empty(); };
    while (ok && !found() && av_read_frame(format, packet) >= 0) {
        // Keyframes are noted from the packets, so key_pts follows the order in the file, not the
        // order of display.
        if ((packet->flags & AV_PKT_FLAG_KEY) != 0) {
            video.key_pts.push_back(packet->pts);
        }
        ok = avcodec_send_packet(codec, packet) >= 0 &&
             receive_frames(codec, frame, keep, target, video);
        av_packet_unref(packet);
    }
    // A null packet starts the flush: frames still held back for reordering or threading come out
    // only now.
    if (ok && !found()) {
        ok = avcodec_send_packet(codec, nullptr) >= 0 &&
             receive_frames(codec, frame, keep, target, video);
    }
    video.ok = ok;
    av_frame_free(&frame);
    av_packet_free(&packet);
}

} // namespace

// The indices in keep count from 0. Frames land in kept in ascending order, and an index past the
// last frame simply adds nothing, so callers compare the sizes.
DecodedVideo decode_video(const std::string& path, const std::set<int>& keep) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    if (open_video(path, video, format, codec)) {
        decode_frames(format, codec, keep, nullptr, video);
    }
    // Also reached when opening failed; both calls accept a context that is still null.
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

DecodedVideo seek_video(const std::string& path, double seconds) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    if (open_video(path, video, format, codec)) {
        // Seconds become ticks of the stream's time base, the unit of the frame timestamps too. At
        // 1/1000, 1/30 s is 33.33 ticks and becomes 33; rounding up to 34 would pass over a frame
        // stamped 33.
        const std::int64_t target =
            std::llround(seconds * video.time_base_den / video.time_base_num);
        // As a player seeks: to the keyframe at or before the time, then
        // decoding on to the frame shown at that time.
        if (av_seek_frame(format, 0, target, AVSEEK_FLAG_BACKWARD) < 0) {
            video.error = "the file cannot seek to " + std::to_string(seconds) + " s";
        } else {
            // Frames before the time are decoded and passed over.
            decode_frames(format, codec, {}, &target, video);
            // A time past the last frame decodes to the end without an error, so the empty result
            // is turned into a failure here.
            if (video.ok && video.kept.empty()) {
                video.ok = false;
                video.error = "no frame at or after " + std::to_string(seconds) + " s";
            }
        }
    }
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squared = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squared += d * d;
    }
    // Returns before zero can become the divisor below; empty input ends here as well.
    if (squared == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    // A difference of one level in every pixel gives 10 * log10(65025), about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squared);
}

#include "tests/support/video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <limits>

namespace {

void keep_frame(const AVFrame* frame, DecodedVideo& video) {
    const bool limited = frame->color_range != AVCOL_RANGE_JPEG;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame->width) * frame->height);
    double luma_sum = 0.0;
    for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t* row =
            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            luma_sum += row[x];
            const int level =
                limited ? static_cast<int>(std::lround((row[x] - 16) * 255.0 / 219.0)) : row[x];
            grey[static_cast<std::size_t>(y) * frame->width + x] =
                static_cast<std::uint8_t>(level < 0     ? 0
                                          : level > 255 ? 255
                                                        : level);
        }
    }
    video.kept.push_back(std::move(grey));
    video.mean_luma.push_back(luma_sum / (static_cast<double>(frame->width) * frame->height));
}

bool receive_frames(AVCodecContext* codec, AVFrame* frame, const std::set<int>& keep,
                    DecodedVideo& video) {
    for (;;) {
        const int got = avcodec_receive_frame(codec, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            video.error = "decoding failed";
            return false;
        }
        if (keep.count(static_cast<int>(video.pts.size())) != 0) {
            keep_frame(frame, video);
        }
        video.pts.push_back(frame->best_effort_timestamp);
        av_frame_unref(frame);
    }
}

} // namespace

DecodedVideo decode_video(const std::string& path, const std::set<int>& keep) {
    DecodedVideo video;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
        video.error = "not a video file with one stream: " + path;
        avformat_close_input(&format);
        return video;
    }
    const AVStream* stream = format->streams[0];
    // AV1 through libdav1d, as ffmpeg reads it.
    const AVCodec* decoder = stream->codecpar->codec_id == AV_CODEC_ID_AV1
                                 ? avcodec_find_decoder_by_name("libdav1d")
                                 : avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    codec->thread_count = 0;
    if (decoder == nullptr || avcodec_open2(codec, decoder, nullptr) < 0) {
        video.error = "no decoder";
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        return video;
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
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    while (ok && av_read_frame(format, packet) >= 0) {
        if ((packet->flags & AV_PKT_FLAG_KEY) != 0) {
            video.key_pts.push_back(packet->pts);
        }
        ok = avcodec_send_packet(codec, packet) >= 0 && receive_frames(codec, frame, keep, video);
        av_packet_unref(packet);
    }
    ok =
        ok && avcodec_send_packet(codec, nullptr) >= 0 && receive_frames(codec, frame, keep, video);
    video.ok = ok;
    av_frame_free(&frame);
    av_packet_free(&packet);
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
    if (squared == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squared);
}

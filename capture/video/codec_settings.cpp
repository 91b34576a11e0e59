#include "capture/video/codec_settings.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdlib>

namespace capture {

namespace {

// The containers: the muxer and its options.
struct Container {
    const char* muxer;
    const char* options[2][2];
};

constexpr Container CONTAINERS[] = {
    // The index first, so that a player starts before the whole file is in.
    {"mp4", {{"movflags", "+faststart"}}},
    {"webm", {}},
    {"matroska", {}},
};

// In the order of the video formats in Format.
const Container& container_of(Format container) {
    return CONTAINERS[static_cast<int>(container) - static_cast<int>(Format::mp4)];
}

// Encoder settings per codec, each chosen by bench/video_encode.sh and
// bench/video_memory.sh (the README gives the figures). The H.264 keeps the
// sharp single-pixel patterns on every frame, faster than real time. The
// VP9 is libvpx's good-quality mode at its fastest setting that still
// spreads the rows of each tile over threads (row-mt works below cpu-used
// 5), at the quality that keeps it smaller than the H.264 at a higher PSNR.
// The AV1 is SVT-AV1 at the preset and quality that make it under half the
// H.264's bytes at a PSNR above it.
// x264's threads and look-ahead and SVT-AV1's threads and prediction
// structure are bounded by the frame size (bound_x264, bound_svtav1);
// libvpx's encoders share out the cores as threads (plan_encoders).
struct CodecSettings {
    Codec codec;
    const char* encoder;
    AVPixelFormat pixel_format;
    // Each keyframe interval is a chunk encoded on its own encoder, several
    // at once (the encoder restarts at its keyframes with nothing carried).
    bool chunked;
    const char* options[8][2];
};

constexpr CodecSettings CODECS[] = {
    {Codec::h264, "libx264", AV_PIX_FMT_YUV420P, false, {{"preset", "veryfast"}, {"crf", "16"}}},
    {Codec::vp9,
     "libvpx-vp9",
     AV_PIX_FMT_YUV420P,
     true,
     {{"crf", "33"},
      {"b", "0"}, // constant quality
      {"deadline", "good"},
      {"cpu-used", "4"},
      {"row-mt", "1"},
      {"tile-columns", "6"}, // as many as the width allows: 4 at 1440, 16 at 7680
      // In one pass libvpx makes the same frames without its look-ahead of 25
      // frames, a whole frame each.
      {"lag-in-frames", "0"}}},
    {Codec::av1, "libsvtav1", AV_PIX_FMT_YUV420P, false, {{"preset", "10"}, {"crf", "35"}}},
    // Every grey kept exactly: 8-bit grey, full range, lossless.
    {Codec::ffv1, "ffv1", AV_PIX_FMT_GRAY8, false, {{"level", "3"}, {"slices", "16"}, {"g", "1"}}},
};

// A chunked codec runs one encoder a core of the process's affinity (as
// av_cpu_count counts them), the cores shared out as threads, as far as
// the chunks and the memory go: libvpx takes about 90 bytes a pixel of the
// frame for each encoder and 5 MB for each of its threads
// (bench/video_memory.sh), so 480 MB over 100 bytes a pixel gives 3
// encoders at 1440 x 1080 (under 600 MB in all), 2 at 1920 x 1080 and one
// from 2560 x 1440 up, 7680 x 4320 included.
constexpr std::int64_t CHUNK_MEMORY = 480'000'000;
constexpr std::int64_t ENCODER_BYTES_PER_PIXEL = 100;

const CodecSettings& settings_of(Codec codec) {
    for (const CodecSettings& settings : CODECS) {
        if (settings.codec == codec) {
            return settings;
        }
    }
    return CODECS[0]; // every codec but none is in the table
}

// A keyframe at least every 2 s, for players and editors to seek quickly:
// 120 frames at 60 frames a second.
int keyframe_interval(Rate rate) {
    return static_cast<int>(std::max<std::int64_t>(1, 2 * rate.num / rate.den));
}

// x264's memory grows with its frame threads (it starts one and a half a
// core), its look-ahead and its B-frames, each holding whole frames. Its
// threads are bounded to 16, which keeps the default size, 1440 x 1080,
// under 0.5 GB on any machine. Above 2560 x 1440 it has neither look-ahead
// nor B-frames (which there makes no larger file), and as many threads as 4
// frames of 7680 x 4320 have pixels, from 4 to 16: under 2 GB at any size.
void bound_x264(AVCodecContext* c, AVDictionary** options) {
    constexpr int MAX_THREADS = 16;
    constexpr int MIN_THREADS = 4;
    constexpr std::int64_t LARGE_PIXELS = 2560 * 1440;
    constexpr std::int64_t THREAD_PIXELS = 4LL * 7680 * 4320;
    const std::int64_t pixels = std::int64_t{c->width} * c->height;
    int threads = MAX_THREADS;
    if (pixels > LARGE_PIXELS) {
        threads = static_cast<int>(
            std::clamp<std::int64_t>(THREAD_PIXELS / pixels, MIN_THREADS, MAX_THREADS));
        c->max_b_frames = 0;
        av_dict_set(options, "rc-lookahead", "0", 0);
    }
    c->thread_count = std::min(std::max(1, av_cpu_count() * 3 / 2), threads);
}

// SVT-AV1 holds whole frames for each of its threads ("logical
// processors", lp) and for its look-ahead of a random-access prediction
// structure. At the default size 4 of them and random access keep it under
// 700 MB; above 2560 x 1440 one of them and the low-delay structure (no
// frames held for the future) keep 7680 x 4320 under 2 GiB.
void bound_svtav1(AVCodecContext* c, AVDictionary** options) {
    // SVT-AV1 writes its own lines to standard error unless its log level
    // says none; it reads the level when an encoder starts.
#ifdef _WIN32
    _putenv_s("SVT_LOG", "-1");
#else
    setenv("SVT_LOG", "-1", 1);
#endif
    constexpr std::int64_t LARGE_PIXELS = 2560 * 1440;
    const std::int64_t pixels = std::int64_t{c->width} * c->height;
    // Up to 2560 x 1440 the screen-content tools (palette, intra block
    // copy) are always on: the effect's flat greys and repeated tiles are
    // what they are made for. Above, their search costs more time than the
    // bytes it saves.
    av_dict_set(options, "svtav1-params",
                pixels > LARGE_PIXELS ? "lp=1:pred-struct=1" : "scm=1:lp=4", 0);
}

} // namespace

const char* muxer_of(Format container) { return container_of(container).muxer; }

AVDictionary* muxer_options(Format container, bool can_read_back) {
    AVDictionary* options = nullptr;
    for (const auto& option : container_of(container).options) {
        // Faststart reads the file back: one opened for writing only (a
        // link to a deleted file, written in place) keeps the index at the end.
        if (option[0] != nullptr && can_read_back) {
            av_dict_set(&options, option[0], option[1], 0);
        }
    }
    return options;
}

EncoderPlan plan_encoders(const VideoSettings& settings) {
    if (!settings_of(settings.codec).chunked) {
        return {1, 0, INT64_MAX};
    }
    const std::int64_t interval = keyframe_interval(settings.rate);
    const std::int64_t chunks =
        std::max<std::int64_t>(1, (settings.frames + interval - 1) / interval);
    const int cores = std::max(1, av_cpu_count());
    const std::int64_t pixels = std::int64_t{settings.width} * settings.height;
    const std::int64_t by_memory =
        std::max<std::int64_t>(1, CHUNK_MEMORY / (pixels * ENCODER_BYTES_PER_PIXEL));
    const int encoders = static_cast<int>(std::min({std::int64_t{cores}, by_memory, chunks}));
    return {encoders, (cores + encoders - 1) / encoders, interval};
}

AVCodecContext* open_encoder(const VideoSettings& settings, int threads,
                             const AVFormatContext* format, std::string& error) {
    const CodecSettings& codec = settings_of(settings.codec);
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
    if (encoder == nullptr) {
        error = std::string("this FFmpeg has no ") + codec.encoder + " encoder";
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    if (c == nullptr) {
        error = "out of memory for the video encoder";
        return nullptr;
    }
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = codec.pixel_format;
    c->time_base =
        AVRational{static_cast<int>(settings.rate.den), static_cast<int>(settings.rate.num)};
    c->framerate =
        AVRational{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
    c->sample_aspect_ratio = AVRational{settings.aspect_w, settings.aspect_h};
    c->thread_count = threads; // 0: as many as the machine has
    AVDictionary* options = nullptr;
    const bool grey = codec.pixel_format == AV_PIX_FMT_GRAY8;
    if (!grey) {
        c->gop_size = keyframe_interval(settings.rate);
    }
    if (settings.codec == Codec::h264) {
        bound_x264(c, &options);
    }
    if (settings.codec == Codec::av1) {
        bound_svtav1(c, &options);
    }
    c->color_range = grey ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (!grey) {
        c->colorspace = AVCOL_SPC_BT709;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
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
        avcodec_free_context(&c);
        error =
            std::string("the ") + codec.encoder + " encoder could not start: " + av_error(opened);
        return nullptr;
    }
    return c;
}

} // namespace capture

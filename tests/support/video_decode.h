// Reads a video file back through FFmpeg's libraries: its stream's
// properties and the grey level of every pixel of chosen frames.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct DecodedVideo {
    bool ok = false;
    std::string error;
    std::string container; // the demuxer's name
    std::string codec;     // the codec's name (av1, h264 ...)
    std::string decoder;   // the decoder's (libdav1d, h264 ...)
    std::string pixel_format;
    std::string color_range; // "tv" or "pc"
    std::string color_tags;  // primaries/transfer/matrix, as "bt709/bt709/bt709"
    int width = 0;
    int height = 0;
    int aspect_num = 0; // sample aspect ratio
    int aspect_den = 0;
    int rate_num = 0; // average frame rate
    int rate_den = 0;
    int time_base_num = 0;
    int time_base_den = 0;
    std::vector<std::int64_t> pts;     // of every frame, in the time base
    std::vector<std::int64_t> key_pts; // of every keyframe's packet, in the time base
    // The frames asked for, width x height greys each, full range (a
    // limited-range luma of 16..235 is widened back to 0..255).
    std::vector<std::vector<std::uint8_t>> kept;
    // The mean luma of each frame kept, as stored (16..235 in limited range).
    std::vector<double> mean_luma;
};

DecodedVideo decode_video(const std::string& path, const std::set<int>& keep);

// Seeks as a player does, to the keyframe at or before `seconds`, and
// decodes on to the first frame at or after it, the one kept: pts holds
// the frames decoded on the way, that one last, key_pts the keyframes.
DecodedVideo seek_video(const std::string& path, double seconds);

// Peak signal-to-noise ratio of b against a, in dB (infinity when equal).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

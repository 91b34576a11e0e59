// Reads a video that tilewave-capture wrote (on another system: the Windows
// build under Wine) through FFmpeg's libraries and compares chosen frames
// with the effect's scaled frames from the per-pixel reference.
// usage: check_video FILE FIRST_FRAME FRAME...
// Prints one line: codec, pixel format, range, size, frame rate, the number
// of frames and the lowest PSNR of the chosen frames in dB against the
// reference frames on screen when they start (FIRST_FRAME + FRAME at one
// video frame a refresh), "inf" when every chosen frame is the modelled
// picture (exact, and blended pixels within the scaler's rounding). Exits 1
// when the file cannot be read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "tests/support/scaled_reference.h"
#include "tests/support/video_decode.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: check_video FILE FIRST_FRAME FRAME...\n", stderr);
        return 2;
    }
    const std::uint64_t first = std::strtoull(argv[2], nullptr, 10);
    std::set<int> chosen;
    for (int i = 3; i < argc; ++i) {
        chosen.insert(std::atoi(argv[i]));
    }
    const DecodedVideo v = decode_video(argv[1], chosen);
    if (!v.ok) {
        std::printf("%s\n", v.error.c_str());
        return 1;
    }
    // The refresh on screen when video frame k starts, at 70.086 refreshes
    // a second; a rate stored as a frame duration in nanoseconds (Matroska)
    // is a little off 70.086, hence the allowance.
    constexpr double REFRESH_HZ = 70.086;
    const double fps = v.rate_den > 0 ? static_cast<double>(v.rate_num) / v.rate_den : REFRESH_HZ;
    double lowest = std::numeric_limits<double>::infinity();
    bool modelled = true; // every chosen frame the modelled picture, within the scaler's rounding
    auto frame = chosen.begin();
    for (std::size_t i = 0; i < v.kept.size(); ++i, ++frame) {
        const auto shown = static_cast<std::uint64_t>(std::floor(*frame * REFRESH_HZ / fps + 1e-4));
        const reference::ModelledPicture model =
            reference::scaled_after(first + shown, v.width, v.height);
        const double db = psnr(reference::rounded(model), v.kept[i]);
        lowest = db < lowest ? db : lowest;
        // Judged here, with no picture written: a lossy frame always departs.
        modelled = modelled &&
                   reference::departures(model, v.kept[i], reference::SCALER_TOLERANCE).empty();
    }
    const std::string quality = v.kept.size() != chosen.size() ? std::string("missing-frames")
                                : modelled                     ? std::string("inf")
                                                               : std::to_string(lowest);
    std::printf("%s %s %s %dx%d %.4f %zu %s\n", v.codec.c_str(), v.pixel_format.c_str(),
                v.color_range.c_str(), v.width, v.height,
                v.rate_den > 0 ? static_cast<double>(v.rate_num) / v.rate_den : 0.0, v.pts.size(),
                quality.c_str());
    return 0;
}

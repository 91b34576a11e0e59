// Checks frames a libretro frontend saved against the independent model.
// usage: match_frames FILE rgb24|xrgb32 FRAMES...
// FILE holds 320 x 200 frames back to back, each pixel red, green, blue
// bytes (rgb24, a screenshot's pixels) or a 32-bit little-endian 0x00RRGGBB
// (xrgb32); FRAMES names the effect frame each must be, a number N or a
// range N-M. Prints one line a frame; for one that differs, the first pixel
// that does and the nearby frame it is, if any. Exits 0 when all match.
// usage: match_frames --find FILE rgb24|xrgb32 LAST
// names the frame from 0 to LAST that FILE's one frame is, found among the
// effect's own frames and then checked against the model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "reference/literal_frame.h"

namespace {

constexpr int PIXELS = 320 * 200;

std::vector<int> model_greys(long frame) {
    std::vector<std::uint8_t> image(PIXELS);
    std::vector<std::uint8_t> indices(PIXELS);
    reference::compose_frame(image.data(), indices.data(),
                             effect::time_after_frames(static_cast<std::uint64_t>(frame)));
    std::vector<int> greys(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        greys[i] = reference::displayed_grey(indices[i]);
    }
    return greys;
}

// -1 when every pixel is the model's grey in all three channels, else the
// first pixel that is not.
int first_difference(const unsigned char* pixels, int bytes_per_pixel,
                     const std::vector<int>& greys) {
    for (int i = 0; i < PIXELS; ++i) {
        const unsigned char* p = pixels + i * bytes_per_pixel;
        const int r = bytes_per_pixel == 3 ? p[0] : p[2];
        const int g = p[1];
        const int b = bytes_per_pixel == 3 ? p[2] : p[0];
        if (r != greys[i] || g != greys[i] || b != greys[i]) {
            return i;
        }
    }
    return -1;
}

} // namespace

int find_frame(const std::vector<unsigned char>& data, int bpp, long last) {
    if (data.size() != std::size_t{PIXELS} * bpp) {
        std::printf("the file holds %zu bytes, not one frame\n", data.size());
        return 1;
    }
    effect::allocate_work_buffer();
    std::vector<std::uint8_t> indices(PIXELS);
    std::vector<int> greys(PIXELS);
    float time = 0.0f;
    for (long f = 0; f <= last; ++f, time = effect::advance_time(time)) {
        effect::compose_frame(indices.data(), time);
        for (int i = 0; i < PIXELS; ++i) {
            greys[i] = reference::displayed_grey(indices[i]);
        }
        if (first_difference(data.data(), bpp, greys) < 0) {
            if (first_difference(data.data(), bpp, model_greys(f)) < 0) {
                std::printf("%ld\n", f);
                return 0;
            }
            std::printf("frame %ld of the effect, but not of the model\n", f);
            return 1;
        }
    }
    std::printf("none of the frames 0 to %ld\n", last);
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--find") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
        return find_frame(data, std::strcmp(argv[3], "rgb24") == 0 ? 3 : 4,
                          std::strtol(argv[4], nullptr, 10));
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: match_frames FILE rgb24|xrgb32 FRAMES...\n");
        return 2;
    }
    const int bpp = std::strcmp(argv[2], "rgb24") == 0 ? 3 : 4;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), {}};
    std::vector<long> frames;
    for (int a = 3; a < argc; ++a) {
        char* end = nullptr;
        const long first = std::strtol(argv[a], &end, 10);
        const long last = *end == '-' ? std::strtol(end + 1, nullptr, 10) : first;
        for (long f = first; f <= last; ++f) {
            frames.push_back(f);
        }
    }
    const std::size_t frame_bytes = std::size_t{PIXELS} * bpp;
    if (data.size() != frames.size() * frame_bytes) {
        std::printf("%s holds %zu bytes, not the %zu of %zu frames\n", argv[1], data.size(),
                    frames.size() * frame_bytes, frames.size());
        return 1;
    }
    int status = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const unsigned char* pixels = data.data() + k * frame_bytes;
        const auto greys = model_greys(frames[k]);
        const int at = first_difference(pixels, bpp, greys);
        if (at < 0) {
            std::printf("frame %zu: the model's frame %ld, every pixel\n", k, frames[k]);
            continue;
        }
        status = 1;
        std::printf("frame %zu: not the model's frame %ld: pixel (%d, %d) is %d, %d, %d, the "
                    "model's grey %d",
                    k, frames[k], at % 320, at / 320, pixels[at * bpp + (bpp == 3 ? 0 : 2)],
                    pixels[at * bpp + 1], pixels[at * bpp + (bpp == 3 ? 2 : 0)], greys[at]);
        for (long f = frames[k] - 3; f <= frames[k] + 3; ++f) {
            if (f >= 0 && f != frames[k] && first_difference(pixels, bpp, model_greys(f)) < 0) {
                std::printf("; it is frame %ld", f);
            }
        }
        std::printf("\n");
    }
    return status;
}

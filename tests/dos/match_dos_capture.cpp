// Compares a frame that DOSBox captured (a 320 x 200 PNG of palette
// indices) with the frames the native build composes, from a range of frame
// numbers. The x87's fcos and fsin may round differently from the standard
// library's cos and sin, so a few pixels may differ: every one that does
// must be one pattern level away (index difference 1 mod 256).
// usage: match_dos_capture CAPTURE.png FIRST_FRAME LAST_FRAME
// Prints the best frame and the share of equal pixels; exits 0 when at
// least 99.9 % are equal and every other one is one level off.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effect/effect.h"

namespace {

bool read_indices(const char* path, std::vector<std::uint8_t>& indices, png_color* palette) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const bool ok = png_get_image_width(png, info) == 320 &&
                    png_get_image_height(png, info) == 200 &&
                    png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                    png_get_bit_depth(png, info) == 8;
    png_colorp colors = nullptr;
    int count = 0;
    if (ok && png_get_PLTE(png, info, &colors, &count) != 0 && count == 256) {
        for (int i = 0; i < 256; ++i) {
            palette[i] = colors[i];
        }
        indices.resize(64000);
        for (int y = 0; y < 200; ++y) {
            png_read_row(png, indices.data() + y * 320, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok && count == 256;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CAPTURE.png FIRST_FRAME LAST_FRAME\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> captured;
    png_color palette[256];
    if (!read_indices(argv[1], captured, palette)) {
        std::printf("%s is not a 320 x 200 8-bit indexed PNG\n", argv[1]);
        return 1;
    }
    for (int n = 0; n < 256; ++n) { // the grey ramp, as DOSBox widens 6 bits to 8
        if (palette[n].red != palette[n].green || palette[n].green != palette[n].blue ||
            palette[n].red >> 2 != 63 * n / 255) {
            std::printf("palette entry %d is (%d, %d, %d), not level %d of the grey ramp\n", n,
                        palette[n].red, palette[n].green, palette[n].blue, 63 * n / 255);
            return 1;
        }
    }
    const long first = std::atol(argv[2]);
    const long last = std::atol(argv[3]);
    static std::uint8_t work[effect::SCREEN_BYTES];
    effect::work_buffer = work;
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    float t = effect::time_after_frames(static_cast<std::uint64_t>(first));
    long best = -1;
    int best_equal = -1;
    int best_far = 0;
    for (long n = first; n <= last; ++n, t = effect::advance_time(t)) {
        effect::compose_frame(frame.data(), t);
        int equal = 0;
        int far = 0;
        for (int i = 0; i < effect::SCREEN_BYTES; ++i) {
            const int difference = (captured[i] - frame[i] + 256) % 256;
            equal += difference == 0;
            far += difference != 0 && difference != 1 && difference != 255;
        }
        if (equal > best_equal) {
            best = n;
            best_equal = equal;
            best_far = far;
        }
    }
    const double share = 100.0 * best_equal / effect::SCREEN_BYTES;
    std::printf("frame %ld: %d of 64000 pixels equal (%.3f %%), %d one level off, %d further off\n",
                best, best_equal, share, effect::SCREEN_BYTES - best_equal - best_far, best_far);
    return share >= 99.9 && best_far == 0 ? 0 : 1;
}

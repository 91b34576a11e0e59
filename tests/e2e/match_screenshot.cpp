// Checks a screenshot of the running program: sampled at the centre of each
// of the 320 x 200 source pixels, the 4:3 picture must show the displayed
// greys of one frame of the effect, from a range of frame numbers, and the
// bars beside or above it must be black.
// usage: match_screenshot SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME
// Prints the frame that matches, or the closest one, and exits 0 on a match.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "effect/effect.h"
#include "tests/reference/literal_frame.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[2]);
    const int h = std::atoi(argv[3]);
    const long first = std::atol(argv[4]);
    const long last = std::atol(argv[5]);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    if (rgb.size() != static_cast<std::size_t>(w) * h * 3) {
        std::printf("screenshot is %zu bytes, not %d x %d RGB\n", rgb.size(), w, h);
        return 1;
    }
    // The largest 4:3 area, centred.
    int pw = w;
    int ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    const int px = (w - pw) / 2;
    const int py = (h - ph) / 2;
    auto at = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; };

    long bar_pixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x >= px && x < px + pw && y >= py && y < py + ph) {
                continue;
            }
            const unsigned char* p = at(x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                std::printf("bar pixel (%d, %d) is not black\n", x, y);
                return 1;
            }
            ++bar_pixels;
        }
    }

    std::vector<int> shown(effect::SCREEN_BYTES);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const unsigned char* p = at(px + (2 * x + 1) * pw / 640, py + (2 * y + 1) * ph / 400);
            if (p[0] != p[1] || p[1] != p[2]) {
                std::printf("source pixel (%d, %d) is not grey\n", x, y);
                return 1;
            }
            shown[y * 320 + x] = p[0];
        }
    }

    std::vector<std::uint8_t> image(effect::SCREEN_BYTES);
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    float t = effect::time_after_frames(static_cast<std::uint64_t>(first));
    long best_frame = -1;
    int best_equal = -1;
    for (long n = first; n <= last; ++n, t = effect::advance_time(t)) {
        reference::compose_frame(image.data(), frame.data(), t);
        int equal = 0;
        for (int i = 0; i < effect::SCREEN_BYTES; ++i) {
            equal += shown[i] == reference::displayed_grey(frame[i]);
        }
        if (equal > best_equal) {
            best_equal = equal;
            best_frame = n;
        }
        if (equal == effect::SCREEN_BYTES) {
            break;
        }
    }
    std::printf(
        "picture %dx%d at %d,%d, %ld black bar pixels; frame %ld: %d of 64000 pixels equal\n", pw,
        ph, px, py, bar_pixels, best_frame, best_equal);
    return best_equal == effect::SCREEN_BYTES ? 0 : 1;
}

// Checks a screenshot of the running program against the effect's frames.
// Inside the window's area (the whole screenshot unless --area says where
// the window is) the picture must be the largest 4:3 box, centred, the bars
// around it black, and the box must show one frame of the effect from a
// range of frame numbers. The box is modelled as the picture is drawn: each
// axis enlarged by the smallest whole factor that reaches the box, then
// filtered linearly at pixel centres down to the box. Samples: the output
// pixel nearest the middle of each source pixel's block (every output pixel
// where the box is smaller than the image) and the first and last pixel of
// each axis. A sample whose filter taps all fall in one source pixel must
// show that pixel's grey exactly; one that straddles two must lie between
// their greys. With --depth 565 the greys are compared as a 16-bit display
// keeps them: 5 bits of red, 6 of green, 5 of blue.
// usage: match_screenshot SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME
//        [--area X Y W H] [--depth 565]
// Prints the frame that matches, or the closest one, and exits 0 on a match.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "tests/reference/literal_frame.h"

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;
// How far a renderer's sampling position may differ from the model (in
// enlarged pixels) before a sample counts as straddling.
constexpr double SAMPLE_SLACK = 0.0;

// One output pixel along an axis and the source pixels its filter may take.
struct AxisSample {
    int output;
    int low;  // the first source pixel the taps can reach
    int high; // the last one (low == high: the sample is exact)
};

std::vector<AxisSample> axis_samples(int size, int source_size) {
    const int factor = std::max(1, (size + source_size - 1) / source_size);
    const int enlarged = source_size * factor;
    const double step = static_cast<double>(enlarged) / size;
    auto sample_of = [&](int i) {
        const double u = std::clamp((i + 0.5) * step - 0.5, 0.0, enlarged - 1.0);
        // The taps on either side of u: one alone where u is on a pixel.
        const int low = static_cast<int>(std::floor(std::max(0.0, u - SAMPLE_SLACK)));
        const int high =
            std::min(enlarged - 1, static_cast<int>(std::ceil(u + SAMPLE_SLACK)));
        return AxisSample{i, low / factor, high / factor};
    };
    std::vector<AxisSample> samples{sample_of(0)};
    if (size <= source_size) {
        for (int i = 1; i < size; ++i) {
            samples.push_back(sample_of(i));
        }
        return samples;
    }
    for (int s = 0; s < source_size; ++s) {
        // Of the output pixels in this source pixel's block, the exact one
        // nearest its middle, else the one nearest its middle.
        const double middle = (s + 0.5) * size / source_size;
        int best = -1;
        double best_distance = 0;
        bool best_exact = false;
        for (int i = static_cast<int>(s * size / source_size) - 1;
             i <= static_cast<int>((s + 1) * size / source_size) + 1; ++i) {
            if (i < 0 || i >= size) {
                continue;
            }
            const AxisSample candidate = sample_of(i);
            if (candidate.low > s || candidate.high < s) {
                continue;
            }
            const bool exact = candidate.low == candidate.high;
            const double distance = std::abs(i + 0.5 - middle);
            if (best < 0 || (exact && !best_exact) ||
                (exact == best_exact && distance < best_distance)) {
                best = i;
                best_distance = distance;
                best_exact = exact;
            }
        }
        samples.push_back(sample_of(best));
    }
    samples.push_back(sample_of(size - 1));
    return samples;
}

// The bits a display keeps of each of red, green and blue.
struct Depth {
    int bits[3];
};

int kept(int value, int bits) { return value >> (8 - bits); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME [--area X Y W H] "
                     "[--depth 565]\n",
                     argv[0]);
        return 2;
    }
    const int screen_w = std::atoi(argv[2]);
    const int screen_h = std::atoi(argv[3]);
    const long first = std::atol(argv[4]);
    const long last = std::atol(argv[5]);
    int ax = 0;
    int ay = 0;
    int w = screen_w;
    int h = screen_h;
    Depth depth{{8, 8, 8}};
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--area") == 0 && i + 4 < argc) {
            ax = std::atoi(argv[i + 1]);
            ay = std::atoi(argv[i + 2]);
            w = std::atoi(argv[i + 3]);
            h = std::atoi(argv[i + 4]);
            i += 4;
        } else if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc &&
                   std::strcmp(argv[i + 1], "565") == 0) {
            depth = Depth{{5, 6, 5}};
            ++i;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    if (rgb.size() != static_cast<std::size_t>(screen_w) * screen_h * 3) {
        std::printf("screenshot is %zu bytes, not %d x %d RGB\n", rgb.size(), screen_w, screen_h);
        return 1;
    }
    if (w < 1 || h < 1 || ax < 0 || ay < 0 || ax + w > screen_w || ay + h > screen_h) {
        std::printf("window %dx%d+%d+%d is not inside the %dx%d screen\n", w, h, ax, ay, screen_w,
                    screen_h);
        return 1;
    }
    // The largest 4:3 box, centred in the window.
    int pw = w;
    int ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    const int px = (w - pw) / 2;
    const int py = (h - ph) / 2;
    auto at = [&](int x, int y) {
        return &rgb[(static_cast<std::size_t>(ay + y) * screen_w + ax + x) * 3];
    };

    long bar_pixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x >= px && x < px + pw && y >= py && y < py + ph) {
                continue;
            }
            const unsigned char* p = at(x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                std::printf("bar pixel (%d, %d) of the %dx%d window is not black (picture %dx%d "
                            "at %d,%d)\n",
                            x, y, w, h, pw, ph, px, py);
                return 1;
            }
            ++bar_pixels;
        }
    }

    const std::vector<AxisSample> xs = axis_samples(pw, SOURCE_W);
    const std::vector<AxisSample> ys = axis_samples(ph, SOURCE_H);
    struct Shown {
        int value[3];
        int low_x, high_x, low_y, high_y;
    };
    std::vector<Shown> shown;
    long exact = 0;
    for (const AxisSample& sy : ys) {
        for (const AxisSample& sx : xs) {
            const unsigned char* p = at(px + sx.output, py + sy.output);
            shown.push_back(Shown{{kept(p[0], depth.bits[0]), kept(p[1], depth.bits[1]),
                                   kept(p[2], depth.bits[2])},
                                  sx.low, sx.high, sy.low, sy.high});
            exact += sx.low == sx.high && sy.low == sy.high;
        }
    }
    const long samples = static_cast<long>(shown.size());

    // Frame n's time, then the frames from the latest back: the one on the
    // screen is usually near the end of the range.
    std::vector<float> times;
    float t = effect::time_after_frames(static_cast<std::uint64_t>(std::max(0L, first)));
    for (long n = std::max(0L, first); n <= last; ++n, t = effect::advance_time(t)) {
        times.push_back(t);
    }
    std::vector<std::uint8_t> image(effect::SCREEN_BYTES);
    std::vector<std::uint8_t> frame(effect::SCREEN_BYTES);
    long best_frame = -1;
    long best_consistent = -1;
    for (long k = static_cast<long>(times.size()) - 1; k >= 0; --k) {
        reference::compose_frame(image.data(), frame.data(), times[static_cast<std::size_t>(k)]);
        long consistent = 0;
        for (const Shown& s : shown) {
            bool ok = true;
            for (int c = 0; c < 3 && ok; ++c) {
                int low = 255;
                int high = 0;
                for (int y = s.low_y; y <= s.high_y; ++y) {
                    for (int x = s.low_x; x <= s.high_x; ++x) {
                        const int grey = kept(reference::displayed_grey(frame[y * SOURCE_W + x]),
                                              depth.bits[c]);
                        low = std::min(low, grey);
                        high = std::max(high, grey);
                    }
                }
                ok = s.value[c] >= low && s.value[c] <= high;
            }
            consistent += ok;
        }
        if (consistent > best_consistent) {
            best_consistent = consistent;
            best_frame = std::max(0L, first) + k;
        }
        if (consistent == samples) {
            break;
        }
    }
    std::printf("picture %dx%d at %d,%d in the %dx%d window, %ld black bar pixels; frame %ld: "
                "%ld of %ld samples match (%ld exact)\n",
                pw, ph, px, py, w, h, bar_pixels, best_frame, best_consistent, samples, exact);
    return best_consistent == samples ? 0 : 1;
}

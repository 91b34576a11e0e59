// Checks a screenshot of the running program against the effect's frames.
// Inside the window's area (the whole screenshot unless --area says where
// the window is) the picture must be the largest 4:3 box, centred, the bars
// around it black, and the box must show one frame of the effect from a
// range of frame numbers. The box is modelled as the picture is drawn: each
// axis enlarged by the smallest whole factor that reaches the box, then
// filtered linearly at pixel centres down to the box. Samples along each
// axis: the first and last pixel, the pixel nearest the middle of each
// source pixel's block and the one straddling its edge with the next (every
// pixel where the box is smaller than the image). A sample whose filter taps
// all fall in one source pixel must show that pixel's grey exactly; one that
// straddles two must be within 2 of the modelled blend, the bounds rounded
// outwards to whole levels (with --blend-tolerance N within N, the bounds
// as they are: the CPU scaler rounds once, to the nearest level, where a
// GPU weighs and rounds its own way). With --smoothing
// any (a renderer that smooths and rounds its own way) every sample must lie
// between the greys of its taps, give or take two steps. With --depth 565
// the greys are compared as a 16-bit display keeps them: 5 bits of red, 6
// of green, 5 of blue.
// usage: match_screenshot SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME
//        [--area X Y W H] [--depth 565] [--smoothing any] [--blend-tolerance N]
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
#include "reference/literal_frame.h"
#include "reference/picture_model.h"

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;
// How far, in 8-bit steps, a blended sample may be from the modelled blend
// unless --blend-tolerance says: renderers round and weigh in 8 bits.
constexpr double BLEND_TOLERANCE = 2.0;
// SDL's software renderer rounds its fixed-point blends up to two steps off,
// even between two equal texels.
constexpr double ROUNDING_TOLERANCE = 2.0;

using reference::axis_sample;
using reference::AxisSample;

// The first and last output pixel; for each source pixel the output pixel
// nearest the middle of its block, preferring one that takes that source
// pixel alone, and the one that straddles the edge to the next block, if
// any; every output pixel where the box is smaller than the image.
std::vector<AxisSample> axis_samples(int size, int source_size) {
    std::vector<AxisSample> samples{axis_sample(0, size, source_size)};
    if (size <= source_size) {
        for (int i = 1; i < size; ++i) {
            samples.push_back(axis_sample(i, size, source_size));
        }
        return samples;
    }
    for (int s = 0; s < source_size; ++s) {
        const double middle = (s + 0.5) * size / source_size;
        AxisSample best{-1, 0, 0, 0.0};
        double best_distance = 0;
        for (int i = s * size / source_size - 1; i <= (s + 1) * size / source_size + 1; ++i) {
            if (i < 0 || i >= size) {
                continue;
            }
            const AxisSample candidate = axis_sample(i, size, source_size);
            const bool exact = candidate.weight == 0.0 && candidate.first == s;
            const bool best_exact = best.output >= 0 && best.weight == 0.0 && best.first == s;
            const double distance = std::abs(i + 0.5 - middle);
            if ((candidate.first == s || candidate.second == s) &&
                (best.output < 0 || (exact && !best_exact) ||
                 (exact == best_exact && distance < best_distance))) {
                best = candidate;
                best_distance = distance;
            }
        }
        samples.push_back(best);
        // And where a pixel straddles this block's edge with the next, the
        // smoothing.
        for (int i = best.output + 1; i < size && i <= (s + 1) * size / source_size + 1; ++i) {
            const AxisSample edge = axis_sample(i, size, source_size);
            if (edge.first == s && edge.second == s + 1) {
                samples.push_back(edge);
                break;
            }
        }
    }
    samples.push_back(axis_sample(size - 1, size, source_size));
    return samples;
}

// The bits a display keeps of each of red, green and blue.
struct Depth {
    int bits[3];
};

int kept(int value, int bits) { return std::clamp(value, 0, 255) >> (8 - bits); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s SCREEN.rgb WIDTH HEIGHT FIRST_FRAME LAST_FRAME [--area X Y W H] "
                     "[--depth 565] [--smoothing any] [--blend-tolerance N]\n",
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
    bool modelled_smoothing = true;
    double blend_tolerance = BLEND_TOLERANCE;
    bool bounds_outwards = true; // to whole levels
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--area") == 0 && i + 4 < argc) {
            ax = std::atoi(argv[i + 1]);
            ay = std::atoi(argv[i + 2]);
            w = std::atoi(argv[i + 3]);
            h = std::atoi(argv[i + 4]);
            i += 4;
        } else if (std::strcmp(argv[i], "--smoothing") == 0 && i + 1 < argc &&
                   std::strcmp(argv[i + 1], "any") == 0) {
            modelled_smoothing = false;
            ++i;
        } else if (std::strcmp(argv[i], "--blend-tolerance") == 0 && i + 1 < argc) {
            blend_tolerance = std::atof(argv[i + 1]);
            bounds_outwards = false;
            ++i;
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
    const reference::Box box = reference::picture_box(w, h);
    const int pw = box.w;
    const int ph = box.h;
    const int px = box.x;
    const int py = box.y;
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
        AxisSample x, y;
    };
    std::vector<Shown> shown;
    long exact = 0;
    for (const AxisSample& sy : ys) {
        for (const AxisSample& sx : xs) {
            const unsigned char* p = at(px + sx.output, py + sy.output);
            shown.push_back(Shown{{p[0], p[1], p[2]}, sx, sy});
            exact += sx.weight == 0.0 && sy.weight == 0.0;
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
    long best_matching = -1;
    double best_deviation = 0;
    // Whether sample s of the screenshot shows frame `frame` (composed) as
    // the rules above allow; `deviation` grows to the largest distance of a
    // blended sample from its blend.
    auto sample_ok = [&](const std::vector<std::uint8_t>& frame, const Shown& s,
                         double& deviation) {
        auto grey = [&](int x, int y) {
            return static_cast<double>(reference::displayed_grey(frame[y * SOURCE_W + x]));
        };
        const double g11 = grey(s.x.first, s.y.first);
        const double g21 = grey(s.x.second, s.y.first);
        const double g12 = grey(s.x.first, s.y.second);
        const double g22 = grey(s.x.second, s.y.second);
        const double expected = (g11 * (1 - s.x.weight) + g21 * s.x.weight) * (1 - s.y.weight) +
                                (g12 * (1 - s.x.weight) + g22 * s.x.weight) * s.y.weight;
        const bool blended = s.x.weight != 0.0 || s.y.weight != 0.0;
        double low = expected;
        double high = expected;
        if (modelled_smoothing && blended) {
            low = expected - blend_tolerance;
            high = expected + blend_tolerance;
        } else if (!modelled_smoothing) {
            // Between the taps, and a step either way for the renderer's rounding.
            low = std::min({g11, g21, g12, g22}) - ROUNDING_TOLERANCE;
            high = std::max({g11, g21, g12, g22}) + ROUNDING_TOLERANCE;
        }
        bool ok = true;
        for (int c = 0; c < 3; ++c) {
            const int bits = depth.bits[c];
            const int value = kept(s.value[c], bits);
            const double lowest = bounds_outwards ? std::floor(low) : std::ceil(low);
            const double highest = bounds_outwards ? std::ceil(high) : std::floor(high);
            ok = ok && value >= kept(static_cast<int>(lowest), bits) &&
                 value <= kept(static_cast<int>(highest), bits);
            if (blended && bits == 8) {
                deviation = std::max(deviation, std::abs(s.value[c] - expected));
            }
        }
        return ok;
    };
    // A whole frame is 16000 pattern evaluations; a few hundred samples
    // spread over the picture take a few hundred byte by byte. Only a frame
    // that all of them fit is composed whole and judged by every sample, so
    // the frames that are plainly others cost little (a busy machine or a
    // sanitizer build leaves many of them between the range's end and the
    // frame shown).
    constexpr long SCREENING_SAMPLES = 256;
    const long stride = std::max(1L, samples / SCREENING_SAMPLES);
    std::vector<const Shown*> screening;
    for (long i = 0; i < samples; i += stride) {
        screening.push_back(&shown[static_cast<std::size_t>(i)]);
    }
    std::vector<std::uint8_t> sparse(effect::SCREEN_BYTES);
    // The bytes a sample's taps read, of the frame at time t.
    auto fill_taps = [&](const Shown& s, float t) {
        for (int y : {s.y.first, s.y.second}) {
            for (int x : {s.x.first, s.x.second}) {
                sparse[static_cast<std::size_t>(y * SOURCE_W + x)] =
                    reference::frame_byte(t, y * SOURCE_W + x);
            }
        }
    };
    // Every sample against frame k of the range (composed whole).
    auto judge = [&](long k) {
        reference::compose_frame(image.data(), frame.data(), times[static_cast<std::size_t>(k)]);
        long matching = 0;
        long missing = 0;     // a frame that misses more than the best so far is done with
        double deviation = 0; // the largest distance of a blended sample from its blend
        for (const Shown& s : shown) {
            const bool ok = sample_ok(frame, s, deviation);
            matching += ok;
            missing += !ok;
            if (best_matching >= 0 && missing > samples - best_matching) {
                break;
            }
        }
        if (matching > best_matching) {
            best_matching = matching;
            best_frame = std::max(0L, first) + k;
            best_deviation = deviation;
        }
        return matching == samples;
    };
    long closest_screened = -1; // the frame most screening samples fit
    long closest_fits = -1;
    for (long k = static_cast<long>(times.size()) - 1; k >= 0; --k) {
        const float time = times[static_cast<std::size_t>(k)];
        long fits = 0;
        double unused = 0;
        for (const Shown* s : screening) {
            fill_taps(*s, time);
            fits += sample_ok(sparse, *s, unused);
        }
        if (fits > closest_fits) {
            closest_fits = fits;
            closest_screened = k;
        }
        if (fits == static_cast<long>(screening.size()) && judge(k)) {
            break;
        }
    }
    // No frame fitted every screening sample: the one that fitted most, judged
    // whole, is the closest to name.
    if (best_frame < 0 && closest_screened >= 0) {
        judge(closest_screened);
    }
    // Short of a match: where the missed samples lie, and whether they show
    // the frame before or after instead (a screenshot that caught two frames).
    std::string missed;
    if (best_frame >= 0 && best_matching < samples) {
        std::vector<std::uint8_t> neighbour(effect::SCREEN_BYTES);
        reference::compose_frame(image.data(), frame.data(),
                                 effect::time_after_frames(static_cast<std::uint64_t>(best_frame)));
        reference::compose_frame(
            image.data(), neighbour.data(),
            effect::time_after_frames(static_cast<std::uint64_t>(best_frame + 1)));
        std::vector<std::uint8_t> before(effect::SCREEN_BYTES);
        reference::compose_frame(
            image.data(), before.data(),
            effect::time_after_frames(static_cast<std::uint64_t>(std::max(0L, best_frame - 1))));
        long next_fits = 0;
        long previous_fits = 0;
        int top = ph;
        int bottom = -1;
        int left = pw;
        int right = -1;
        double unused = 0;
        for (const Shown& s : shown) {
            if (sample_ok(frame, s, unused)) {
                continue;
            }
            next_fits += sample_ok(neighbour, s, unused);
            previous_fits += sample_ok(before, s, unused);
            top = std::min(top, s.y.output);
            bottom = std::max(bottom, s.y.output);
            left = std::min(left, s.x.output);
            right = std::max(right, s.x.output);
        }
        char text[256];
        std::snprintf(text, sizeof text,
                      "; missed in x %d-%d, y %d-%d of the picture, %ld of them fit frame %ld, "
                      "%ld frame %ld",
                      left, right, top, bottom, next_fits, best_frame + 1, previous_fits,
                      std::max(0L, best_frame - 1));
        missed = text;
    }
    std::printf("picture %dx%d at %d,%d in the %dx%d window, %ld black bar pixels; frame %ld: "
                "%ld of %ld samples match (%ld exact, the blended within %.2f of the blend)%s\n",
                pw, ph, px, py, w, h, bar_pixels, best_frame, best_matching, samples, exact,
                best_deviation, missed.c_str());
    return best_matching == samples ? 0 : 1;
}

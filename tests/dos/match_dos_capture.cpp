// Compares what DOSBox captured with the literal per-pixel evaluation of the
// effect (reference/), frame by frame.
//
// The x87's fcos and fsin may round differently from the standard library's
// cos and sin, so a few pixels may differ: a frame matches when at least
// 99.9 % of its pixels are equal and every other one is one pattern level
// away (index difference 1 mod 256). The palette must show the displayed
// greys of the grey ramp: DOSBox widens the DAC's 6 bits to 8 the same way.
//
// usage: match_dos_capture CAPTURE.png FIRST_FRAME LAST_FRAME
//   A screenshot (ctrl+F5: a 320 x 200 indexed PNG). Prints the best frame
//   of the range as "frame N: ..." and exits 0 when it matches.
// usage: match_dos_capture --video FRAMES.raw FIRST_FRAME LAST_FRAME
//   A video capture decoded to raw pal8 (64000 indices, then 256 palette
//   entries of 4 bytes, per frame), one frame per refresh of the emulated
//   VGA. The first frame is sought in the range, each next one from the
//   frame before it on. Prints "N refreshes: frames A to B ..." with the
//   count of refreshes that showed the next frame, and exits 0 when every
//   refresh matches a frame.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/effect.h"
#include "reference/literal_frame.h"

namespace {

constexpr int PIXELS = effect::SCREEN_BYTES;
constexpr int PALETTE_BYTES = 256 * 4;

struct Grey {
    int red, green, blue;
};

bool read_png(const char* path, std::vector<std::uint8_t>& indices, Grey* palette) {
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
            palette[i] = {colors[i].red, colors[i].green, colors[i].blue};
        }
        indices.resize(PIXELS);
        for (int y = 0; y < 200; ++y) {
            png_read_row(png, indices.data() + y * 320, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok && count == 256;
}

// Prints the first entry that is not on the grey ramp and returns false.
bool is_grey_ramp(const Grey* palette) {
    for (int n = 0; n < 256; ++n) {
        const Grey& c = palette[n];
        const int grey = reference::displayed_grey(n);
        if (c.red != grey || c.green != grey || c.blue != grey) {
            std::printf("palette entry %d is (%d, %d, %d), not the ramp's grey %d\n", n, c.red,
                        c.green, c.blue, grey);
            return false;
        }
    }
    return true;
}

struct Match {
    int equal = 0;
    int far = 0; // differing by more than one level
    bool good() const { return equal * 1000 >= PIXELS * 999 && far == 0; }
};

Match compare(const std::uint8_t* captured, const std::uint8_t* frame) {
    Match m;
    for (int i = 0; i < PIXELS; ++i) {
        const int difference = (captured[i] - frame[i] + 256) % 256;
        m.equal += difference == 0;
        m.far += difference != 0 && difference != 1 && difference != 255;
    }
    return m;
}

// The reference frames from `first` on, one at a time.
struct Frames {
    long number = 0;
    float time = 0.0f;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(PIXELS);
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(PIXELS);
};

void go_to(Frames& f, long number) {
    f.number = number;
    f.time = effect::time_after_frames(static_cast<std::uint64_t>(number));
    reference::compose_frame(f.image.data(), f.frame.data(), f.time);
}

void step(Frames& f) {
    ++f.number;
    f.time = effect::advance_time(f.time);
    reference::compose_frame(f.image.data(), f.frame.data(), f.time);
}

// The best match for `captured` among frames first..last.
long best_in(const std::uint8_t* captured, long first, long last, Match& best) {
    Frames f;
    go_to(f, first);
    long best_number = -1;
    best = Match{};
    best.equal = -1;
    for (; f.number <= last; step(f)) {
        const Match m = compare(captured, f.frame.data());
        if (m.equal > best.equal) {
            best = m;
            best_number = f.number;
        }
    }
    return best_number;
}

void print_match(long number, const Match& m) {
    std::printf("frame %ld: %d of 64000 pixels equal (%.3f %%), %d one level off, %d further off\n",
                number, m.equal, 100.0 * m.equal / PIXELS, PIXELS - m.equal - m.far, m.far);
}

int match_screenshot(const char* path, long first, long last) {
    std::vector<std::uint8_t> captured;
    Grey palette[256];
    if (!read_png(path, captured, palette)) {
        std::printf("%s is not a 320 x 200 8-bit indexed PNG\n", path);
        return 1;
    }
    if (!is_grey_ramp(palette)) {
        return 1;
    }
    Match m;
    const long number = best_in(captured.data(), first, last, m);
    print_match(number, m);
    return m.good() ? 0 : 1;
}

int match_video(const char* path, long first, long last) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::printf("cannot open %s\n", path);
        return 1;
    }
    std::vector<std::uint8_t> captured(PIXELS + PALETTE_BYTES);
    long refreshes = 0;
    long next = 0;  // refreshes that showed the frame after the one before
    long same = 0;  // refreshes that showed the frame before again
    long other = 0; // refreshes that showed any other frame
    long first_frame = -1;
    Frames f;
    bool ok = true;
    while (ok && std::fread(captured.data(), 1, captured.size(), in) == captured.size()) {
        Grey palette[256];
        for (int n = 0; n < 256; ++n) { // blue, green, red, alpha
            const std::uint8_t* e = &captured[PIXELS + 4 * n];
            palette[n] = {e[2], e[1], e[0]};
        }
        ok = is_grey_ramp(palette);
        Match m;
        const long before = f.number;
        if (refreshes == 0) {
            first_frame = best_in(captured.data(), first, last, m);
            go_to(f, first_frame);
        } else {
            m = compare(captured.data(), f.frame.data());
            if (m.good()) {
                ++same;
            } else {
                step(f);
                m = compare(captured.data(), f.frame.data());
                if (m.good()) {
                    ++next;
                } else { // lost track: seek it again near where it was
                    go_to(f, best_in(captured.data(), before > 8 ? before - 8 : 0, before + 64, m));
                    ++other;
                }
            }
        }
        if (!m.good()) {
            std::printf("refresh %ld: ", refreshes);
            print_match(f.number, m);
            ok = false;
        }
        ++refreshes;
    }
    std::fclose(in);
    if (refreshes == 0) {
        std::printf("%s holds no whole frame\n", path);
        return 1;
    }
    std::printf("%ld refreshes: frames %ld to %ld, %ld the next frame, %ld the same, %ld other\n",
                refreshes, first_frame, f.number, next, same, other);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool video = argc == 5 && std::strcmp(argv[1], "--video") == 0;
    if (argc != 4 && !video) {
        std::fprintf(stderr,
                     "usage: %s CAPTURE.png FIRST_FRAME LAST_FRAME\n"
                     "       %s --video FRAMES.raw FIRST_FRAME LAST_FRAME\n",
                     argv[0], argv[0]);
        return 2;
    }
    char** args = argv + (video ? 2 : 1);
    const long first = std::atol(args[1]);
    const long last = std::atol(args[2]);
    return video ? match_video(args[0], first, last) : match_screenshot(args[0], first, last);
}

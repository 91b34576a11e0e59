// tilewave-icon SIZE PATH: the application icon, a SIZE x SIZE RGBA PNG of
// the tile grid as the window shows it (4:3, through the one scaler), cropped
// to a square around one tile. Run at build time.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.h"
#include "effect/effect.h"
#include "output/messages.h"
#include "output/output_file.h"
#include "picture/palette_lookup.h"
#include "picture/picture_geometry.h"
#include "picture/picture_scaler.h"

namespace {

constexpr int EXIT_FAILED = 2; // a bad command line, a file not written, out of memory

} // namespace

// The file output layer speaks as the icon drawer.
const capture::Program capture::PROGRAM{"tilewave-icon", EXIT_FAILED};

namespace {

constexpr int MIN_SIZE = 16;
constexpr int MAX_SIZE = 1024;
// Two seconds in, the pattern is a few broad bands: still readable at 32
// pixels, with the white frames standing out.
constexpr float ICON_TIME = 2.0f;
// One tile and a little of its neighbours: 100 pixels across, each 1.2
// times as tall as wide, and 83 rows make a square.
constexpr int CROP_WIDTH = effect::TILE_WIDTH * 5 / 4;

int fail(const std::string& message) {
    capture::say(message);
    return EXIT_FAILED;
}

bool parse_size(const char* text, int& size) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < MIN_SIZE || value > MAX_SIZE) {
        return false;
    }
    size = static_cast<int>(value);
    return true;
}

// The square icon as 0xAARRGGBB pixels, row by row.
std::vector<std::uint32_t> icon_pixels(int size) {
    display::enter_graphics_mode();
    effect::allocate_work_buffer();
    effect::render_tiles(ICON_TIME); // the grid unscrolled: tiles start at the corner
    std::uint32_t lookup[display::PALETTE_ENTRIES];
    platform::picture::build_lookup(lookup);

    // The whole picture at 4:3, enlarged so that CROP_WIDTH source pixels
    // span the icon; the icon is the square centred on tile column 1, row 1.
    const int full_w = size * display::SCREEN_WIDTH / CROP_WIDTH;
    const int full_h = full_w * 3 / 4; // 4:3
    const int left = full_w * (3 * effect::TILE_WIDTH / 2) / display::SCREEN_WIDTH - size / 2;
    const int top = full_h * (3 * effect::TILE_HEIGHT / 2) / display::SCREEN_HEIGHT - size / 2;
    const platform::picture::Rect picture{0, 0, full_w, full_h};
    const platform::picture::Factors factors =
        platform::picture::prescale_factors(picture, platform::picture::MAX_SCALED_SIZE);
    std::vector<platform::picture::Tap> x_taps(static_cast<std::size_t>(full_w));
    std::vector<platform::picture::Tap> y_taps(static_cast<std::size_t>(full_h));
    platform::picture::build_taps(x_taps.data(), full_w, display::SCREEN_WIDTH, factors.x);
    platform::picture::build_taps(y_taps.data(), full_h, display::SCREEN_HEIGHT, factors.y);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    std::vector<std::uint32_t> row_cache(static_cast<std::size_t>(size));
    platform::picture::scale_picture(effect::work_buffer, lookup, x_taps.data() + left, size,
                                     y_taps.data() + top, size, pixels.data(), size,
                                     row_cache.data());
    return pixels;
}

bool write_rgba_png(std::FILE* out, const std::vector<std::uint32_t>& pixels, int size) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(size) * 4);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * size + x];
            png_byte* rgba = &row[static_cast<std::size_t>(x) * 4];
            rgba[0] = static_cast<png_byte>(p >> 16);
            rgba[1] = static_cast<png_byte>(p >> 8);
            rgba[2] = static_cast<png_byte>(p);
            rgba[3] = 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int size = 0;
    if (argc != 3 || !parse_size(argv[1], size)) {
        return fail("usage: tilewave-icon SIZE PATH, SIZE from 16 to 1024");
    }
    const std::vector<std::uint32_t> pixels = icon_pixels(size);
    std::string error;
    std::FILE* out = capture::open_output(argv[2], false, error);
    if (out == nullptr) {
        return fail(error);
    }
    const bool written = write_rgba_png(out, pixels, size);
    if (!written) {
        error = std::string(argv[2]) + ": the PNG could not be written";
    }
    if (!capture::close_output(error) || !written || !capture::commit_outputs(error)) {
        capture::discard_outputs();
        return fail(error);
    }
    return 0;
}

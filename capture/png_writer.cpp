#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "capture/writers.h"
#include "display/display.h"
#include "output/file_system.h"
#include "output/messages.h"

namespace capture {

namespace {

// Pixels 5 wide to 6 tall: the 320 x 200 frame fills a 4:3 screen.
constexpr png_uint_32 PIXELS_PER_UNIT_X = 6;
constexpr png_uint_32 PIXELS_PER_UNIT_Y = 5;

// What libpng's handlers below report back.
struct PngWrite {
    std::FILE* out;
    int write_error; // errno of a failed write, or 0
    char message[160];
};

PngWrite& state_of(png_structp png) { return *static_cast<PngWrite*>(png_get_error_ptr(png)); }

void write_bytes(png_structp png, png_bytep data, std::size_t length) {
    PngWrite& state = state_of(png);
    if (file_system::write_to(state.out, data, length) != length) {
        state.write_error = errno;
        png_error(png, "write failed");
    }
}

void flush_nothing(png_structp) {} // the output file is flushed when it is closed

// libpng's error handler, for every PNG written: notes the reason and
// returns to write_png. Memory
// that runs out ends the run at once (libpng reports it with ENOMEM set).
void on_png_error(png_structp png, png_const_charp message) {
    PngWrite& state = state_of(png);
    if (state.write_error == 0 && errno == ENOMEM) {
        out_of_memory();
    }
    std::strncpy(state.message, message, sizeof state.message - 1);
    state.message[sizeof state.message - 1] = '\0';
    png_longjmp(png, 1);
}

// Warnings leave the file good: a failure is reported by on_png_error.
void on_png_warning(png_structp, png_const_charp) {}

} // namespace

bool write_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
               const Palette* palette, std::string& error) {
    PngWrite state{out, 0, {}};
    errno = 0;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        out_of_memory();
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = state.write_error != 0 ? std::strerror(state.write_error)
                                       : std::string("PNG error: ") + state.message;
        return false;
    }
    png_set_write_fn(png, &state, write_bytes, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) {
        png_color colors[platform::dac::ENTRIES];
        for (int i = 0; i < platform::dac::ENTRIES; ++i) {
            colors[i] = png_color{(*palette)[i].red, (*palette)[i].green, (*palette)[i].blue};
        }
        png_set_PLTE(png, info, colors, platform::dac::ENTRIES);
        png_set_pHYs(png, info, PIXELS_PER_UNIT_X, PIXELS_PER_UNIT_Y, PNG_RESOLUTION_UNKNOWN);
    } else {
        png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN); // square pixels
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + static_cast<std::ptrdiff_t>(y) * width);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace capture

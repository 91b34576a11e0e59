/*
 * Writes frames as uncompressed video: Y4M, whose header must come once before its frames, or bare
 * palette indices without any header. The writers return false on a failed or short write, which
 * may leave a partial frame behind.
 */
#include <cstring>

#include "capture/writers.h"
#include "display/display.h"
#include "output/file_system.h"

namespace capture {

namespace {

// 4:2:0 halves both directions: 160 x 100 for a 320 x 200 frame.
constexpr int CHROMA_BYTES = (display::SCREEN_WIDTH / 2) * (display::SCREEN_HEIGHT / 2);
constexpr std::uint8_t NEUTRAL_CHROMA = 128;

} // namespace

bool write_y4m_header(std::FILE* out) {
    return std::fprintf(out, "YUV4MPEG2 W%d H%d F70086:1000 Ip A5:6 C420jpeg XCOLORRANGE=FULL\n",
                        display::SCREEN_WIDTH, display::SCREEN_HEIGHT) > 0;
}

bool write_y4m_frame(std::FILE* out, const std::uint8_t* indices, const Palette& palette) {
    // Static buffers are shared by all calls, so two threads must not write frames at once.
    static std::uint8_t luma[display::SCREEN_BYTES];
    static std::uint8_t chroma[CHROMA_BYTES];
    for (int i = 0; i < display::SCREEN_BYTES; ++i) {
        // BT.601 luma, full range: a grey level stays itself.
        const platform::dac::Color c = palette[indices[i]];
        // The weights add up to 256: grey 100 gives (25600 + 128) >> 8 = 100, and white stays 255.
        luma[i] = static_cast<std::uint8_t>((77 * c.red + 150 * c.green + 29 * c.blue + 128) >> 8);
    }
    std::memset(chroma, NEUTRAL_CHROMA, sizeof chroma);
    static const char frame_header[] = "FRAME\n";
    // Plane order is Y, Cb, Cr; the one neutral plane serves for both chromas.
    return file_system::write_to(out, frame_header, sizeof frame_header - 1) ==
               sizeof frame_header - 1 &&
           file_system::write_to(out, luma, sizeof luma) == sizeof luma &&
           file_system::write_to(out, chroma, sizeof chroma) == sizeof chroma &&
           file_system::write_to(out, chroma, sizeof chroma) == sizeof chroma;
}

bool write_raw_frame(std::FILE* out, const std::uint8_t* indices) {
    return file_system::write_to(out, indices, display::SCREEN_BYTES) ==
           static_cast<std::size_t>(display::SCREEN_BYTES);
}

} // namespace capture

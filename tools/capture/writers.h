// The image and video formats tilewave-capture writes. Each takes 320 x 200
// palette indices and the displayed 8-bit palette.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dac.h"

namespace capture {

using Palette = platform::dac::Color[platform::dac::ENTRIES];

// An 8-bit indexed PNG with a pHYs chunk giving the 5:6 pixel aspect.
bool write_png(std::FILE* out, const std::uint8_t* indices, const Palette& palette,
               std::string& error);

// An 8-bit grey PNG of a scaled picture, width x height levels, square
// pixels.
bool write_grey_png(std::FILE* out, const std::uint8_t* levels, int width, int height,
                    std::string& error);

// An animated, looping GIF of width x height pixels written frame by frame.
struct GifStream;
GifStream* begin_gif(std::FILE* out, const Palette& palette, int width, int height,
                     std::string& error);
bool add_gif_frame(GifStream* gif, const std::uint8_t* indices, int delay_cs, std::string& error);
bool end_gif(GifStream* gif, std::string& error);

// YUV4MPEG2 at 70086:1000 frames a second, pixel aspect 5:6, the displayed
// greys as full-range luma with neutral 4:2:0 chroma.
bool write_y4m_header(std::FILE* out);
bool write_y4m_frame(std::FILE* out, const std::uint8_t* indices, const Palette& palette);

bool write_raw_frame(std::FILE* out, const std::uint8_t* indices);

} // namespace capture

// A captured frame at a chosen output size, fitted as the window fits it:
// the largest 4:3 box inside the output, centred, with black bars, through
// the platform layer's scaler. The native size, 320 x 200, is the frame
// itself, its pixels 5 wide to 6 tall.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/video.h"
#include "picture/dac.h"
#include "picture/picture_geometry.h"
#include "picture/picture_scaler.h"

namespace capture {

// The frame as the machine makes it.
inline constexpr int NATIVE_WIDTH = platform::SCREEN_WIDTH;
inline constexpr int NATIVE_HEIGHT = platform::SCREEN_HEIGHT;
// The smallest scaled size is the frame's width at 4:3, the largest 8K UHD.
inline constexpr int MIN_SCALED_WIDTH = NATIVE_WIDTH;
inline constexpr int MIN_SCALED_HEIGHT = NATIVE_WIDTH * 3 / 4;
inline constexpr int MAX_SCALED_WIDTH = 7680;
inline constexpr int MAX_SCALED_HEIGHT = 4320;

struct ScaledPicture {
    int width = 0;
    int height = 0;
    platform::picture::Rect box{};
    std::vector<platform::picture::Tap> x_taps;
    std::vector<platform::picture::Tap> y_taps;
    std::vector<std::uint32_t> row_cache;
    std::uint32_t lookup[platform::dac::ENTRIES];
    // width x height pixels, 0xAARRGGBB, rows without gaps.
    std::vector<std::uint32_t> pixels;
};

inline bool is_native_size(int width, int height) {
    return width == NATIVE_WIDTH && height == NATIVE_HEIGHT;
}

// Lays out the picture and its buffers for frames of width x height (the
// native size, or a size within the MIN and MAX limits above), with the
// colours the DAC displays now.
void prepare_picture(ScaledPicture& picture, int width, int height);

// Scales one frame of palette indices into picture.pixels.
void scale_frame(ScaledPicture& picture, const std::uint8_t* indices);

// The grey level of a scaled pixel (the picture holds only greys).
inline std::uint8_t grey_of(std::uint32_t pixel) { return static_cast<std::uint8_t>(pixel >> 8); }

} // namespace capture

/*
 * Works out the picture's place and scale in whole numbers, with every result at least one pixel
 * in size for the picture and its factors.
 */
#include "picture/picture_geometry.h"

#include <algorithm>

#include "machine/video.h"

namespace platform::picture {

namespace {

constexpr int ASPECT_W = 4;
constexpr int ASPECT_H = 3;

int ceil_div(int a, int b) { return (a + b - 1) / b; }

} // namespace

Rect picture_rect(int output_w, int output_h) {
    int w = output_w;
    // Tries the full width first. For 1920 x 1080 that needs a height of 1440, so the height
    // becomes 1080 and the width 1440, with bars of 240 at each side.
    int h = output_w * ASPECT_H / ASPECT_W;
    if (h > output_h) {
        h = output_h;
        w = output_h * ASPECT_W / ASPECT_H;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return Rect{(output_w - w) / 2, (output_h - h) / 2, w, h};
}

Factors prescale_factors(Rect picture, int max_texture_size) {
    // The limits round down so the enlarged image stays within the texture: 8192 allows 25 across
    // and 40 down. A 1440 x 1080 picture needs 5 and 6.
    const int limit_x = std::max(1, max_texture_size / platform::SCREEN_WIDTH);
    const int limit_y = std::max(1, max_texture_size / platform::SCREEN_HEIGHT);
    return Factors{std::clamp(ceil_div(picture.w, platform::SCREEN_WIDTH), 1, limit_x),
                   std::clamp(ceil_div(picture.h, platform::SCREEN_HEIGHT), 1, limit_y)};
}

Rect window_fitted_to_area(int w, int h, int area_w, int area_h) {
    area_w = std::max(area_w, 1);
    area_h = std::max(area_h, 1);
    if (w <= area_w && h <= area_h) {
        return Rect{0, 0, w, h};
    }
    // The side that overflows more is cut to the area; the other follows,
    // rounded down so that it still fits.
    if (w * area_h > h * area_w) {
        return Rect{0, 0, area_w, std::max(1, h * area_w / w)};
    }
    return Rect{0, 0, std::max(1, w * area_h / h), area_h};
}

} // namespace platform::picture

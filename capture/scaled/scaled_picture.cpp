/*
 * Fits frames of palette indices into a 32-bit picture of a chosen size. prepare_picture does the
 * work that depends only on size and colours; scale_frame then reuses its tables for each frame,
 * overwriting the last one, so it needs a prepared picture.
 */
#include "capture/scaled/scaled_picture.h"

#include "picture/palette_lookup.h"

namespace capture {

void prepare_picture(ScaledPicture& picture, int width, int height) {
    using namespace platform::picture;
    picture.width = width;
    picture.height = height;
    // At 1920 x 1080 the box is 1440 x 1080 at x = 240; at the native size it is the whole
    // picture, without bars.
    picture.box =
        is_native_size(width, height) ? Rect{0, 0, width, height} : picture_rect(width, height);
    const Factors factors = is_native_size(width, height)
                                ? Factors{1, 1}
                                : prescale_factors(picture.box, MAX_SCALED_SIZE);
    picture.x_taps.resize(static_cast<std::size_t>(picture.box.w));
    picture.y_taps.resize(static_cast<std::size_t>(picture.box.h));
    build_taps(picture.x_taps.data(), picture.box.w, NATIVE_WIDTH, factors.x);
    build_taps(picture.y_taps.data(), picture.box.h, NATIVE_HEIGHT, factors.y);
    picture.row_cache.resize(static_cast<std::size_t>(picture.box.w));
    // The colours are fixed here, so a later palette change needs another prepare_picture.
    build_lookup(picture.lookup);
    // The bars stay black: only the box is written for each frame.
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                          0xFF000000u);
}

void scale_frame(ScaledPicture& picture, const std::uint8_t* indices) {
    // Rows step by the full picture width, not the box's, which skips the side bars.
    std::uint32_t* box_origin = picture.pixels.data() +
                                static_cast<std::ptrdiff_t>(picture.box.y) * picture.width +
                                picture.box.x;
    platform::picture::scale_picture(indices, picture.lookup, picture.x_taps.data(), picture.box.w,
                                     picture.y_taps.data(), picture.box.h, box_origin,
                                     picture.width, picture.row_cache.data());
}

} // namespace capture

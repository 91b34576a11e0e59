/*
 * Composes the frame from zeroed buffers, sends its indices through the capture scaler with a grey
 * lookup, and reduces the scaled pixels to one byte apiece.
 */
#include "tests/scaled_reference.h"

#include <algorithm>

#include "effect/effect.h"
#include "tests/reference/literal_frame.h"
#include "tools/capture/scaled_picture.h"

namespace reference {

std::vector<std::uint8_t> indices_after(std::uint64_t frames) {
    std::vector<std::uint8_t> image(64000);
    std::vector<std::uint8_t> frame(64000);
    compose_frame(image.data(), frame.data(), effect::time_after_frames(frames));
    return frame;
}

std::vector<std::uint8_t> scaled_after(std::uint64_t frames, int w, int h) {
    static capture::ScaledPicture picture;
    capture::prepare_picture(picture, w, h);
    for (int i = 0; i < 256; ++i) { // the grey ramp, whatever the DAC holds here
        // The product repeats the level in the three low bytes under a top byte of 0xFF: level
        // 0x80 gives 0xFF808080.
        picture.lookup[i] = 0xFF000000u | 0x010101u * static_cast<std::uint32_t>(displayed_grey(i));
    }
    capture::scale_frame(picture, indices_after(frames).data());
    std::vector<std::uint8_t> grey(picture.pixels.size());
    std::transform(picture.pixels.begin(), picture.pixels.end(), grey.begin(), capture::grey_of);
    return grey;
}

} // namespace reference

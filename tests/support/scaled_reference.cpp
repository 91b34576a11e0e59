/*
 * Composes a literal frame, models its scaled picture and compares actual pixels with that model.
 * The comparison's text goes back to the caller, and when it is not empty the actual picture may
 * also be saved as a PGM file.
 */
#include "tests/support/scaled_reference.h"

#include <fstream>

#include "effect/effect.h"
#include "reference/literal_frame.h"

namespace reference {

std::vector<std::uint8_t> indices_after(std::uint64_t frames) {
    std::vector<std::uint8_t> image(64000);
    std::vector<std::uint8_t> frame(64000);
    compose_frame(image.data(), frame.data(), effect::time_after_frames(frames));
    return frame;
}

ModelledPicture scaled_after(std::uint64_t frames, int w, int h) {
    return modelled_picture(indices_after(frames).data(), w, h);
}

std::string departures_from_model(std::uint64_t frames, int w, int h,
                                  const std::vector<std::uint8_t>& actual,
                                  const std::string& name) {
    const std::string found = departures(scaled_after(frames, w, h), actual, SCALER_TOLERANCE);
    // The P5 header promises w x h bytes, 64000 for 320 x 200, so pixels of another size are
    // reported but not written.
    if (!found.empty() && actual.size() == static_cast<std::size_t>(w) * h) {
        std::ofstream pgm(name + ".actual.pgm", std::ios::binary);
        pgm << "P5\n" << w << " " << h << "\n255\n";
        pgm.write(reinterpret_cast<const char*>(actual.data()),
                  static_cast<std::streamsize>(actual.size()));
    }
    return found;
}

} // namespace reference

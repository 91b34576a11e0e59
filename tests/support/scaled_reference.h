// The literal frames of the effect, and those frames as the capture's scaled
// pictures must hold them, from the model of the drawing in
// reference/picture_model.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference/picture_model.h"

namespace reference {

// The literal frame after `frames` driver steps, in palette indices.
std::vector<std::uint8_t> indices_after(std::uint64_t frames);

// That frame modelled at w x h in greys.
ModelledPicture scaled_after(std::uint64_t frames, int w, int h);

// How far a blended pixel of the capture may be from the model: a level,
// along one axis or both (the scaler weighs in 1/4096 steps and rounds each
// pixel once, to the nearest level).
inline constexpr double SCALER_TOLERANCE = 1.0;

// Where `actual` departs from frame `frames` modelled at w x h (empty: it
// matches). A departing picture is written beside the test as a PGM named
// after `name`.
std::string departures_from_model(std::uint64_t frames, int w, int h,
                                  const std::vector<std::uint8_t>& actual, const std::string& name);

} // namespace reference

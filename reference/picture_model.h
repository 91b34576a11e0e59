// The picture as the window and the capture draw it, modelled from its
// description alone: the largest 4:3 box in the output, centred, black
// around it; each axis of the 320 x 200 frame enlarged by the smallest whole
// factor that reaches the box (nearest-neighbour), then filtered linearly at
// pixel centres down to the box, the edges clamped. An output pixel along an
// axis takes one source pixel, or blends two where it straddles the edge of
// an enlarged block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Box {
    int x;
    int y;
    int w;
    int h;
};

// The largest 4:3 box inside w x h, centred.
Box picture_box(int w, int h);

// One output pixel along an axis: the source pixels of its two filter taps
// and the weight of the second (0 when both taps are in one source pixel).
struct AxisSample {
    int output;
    int first;
    int second;
    double weight;
};

AxisSample axis_sample(int i, int size, int source_size);

// The modelled grey of output pixel (sx, sy) from the 320 x 200 greys.
double modelled_grey(const std::uint8_t* greys, const AxisSample& sx, const AxisSample& sy);

// A whole modelled picture of w x h: each pixel's grey, and along how many
// axes it blends (0, 1 or 2).
struct ModelledPicture {
    int w = 0;
    int h = 0;
    std::vector<double> grey;
    std::vector<std::uint8_t> blends;
};

// The picture of a frame of 320 x 200 palette indices shown through the
// grey ramp, at w x h (320 x 200 itself: the frame as it is).
ModelledPicture modelled_picture(const std::uint8_t* indices, int w, int h);

// Each modelled grey rounded, for a PSNR.
std::vector<std::uint8_t> rounded(const ModelledPicture& picture);

// Where `actual` (w x h greys) departs from the model: exactly the modelled
// grey where the pixel does not blend, within `tolerance` levels of it where
// it does (along one axis or both). Empty when it matches; else the count
// and the first pixel that departs.
std::string departures(const ModelledPicture& model, const std::vector<std::uint8_t>& actual,
                       double tolerance);

} // namespace reference

/*
 * Predicts the greys of a scaled frame and compares a real picture with them. modelled_picture
 * turns indices into greys, fits the box, takes one axis_sample per column and row, and lets
 * modelled_grey mix up to four source pixels. The blend count it stores beside each grey then
 * tells departures whether to demand an exact match or allow the tolerance.
 */
#include "reference/picture_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "reference/literal_frame.h"

namespace reference {

namespace {

constexpr int SOURCE_W = 320;
constexpr int SOURCE_H = 200;

} // namespace

// 1920 x 1080 first gives a height of 1440, too tall, so the box becomes 1440 x 1080 at (240, 0).
Box picture_box(int w, int h) {
    int pw = w;
    int ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    return Box{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

AxisSample axis_sample(int i, int size, int source_size) {
    // Rounded up, so the enlarged axis is at least as long as the output. For 320 pixels shown on
    // 1440 the factor is 5 and the enlarged axis 1600; output pixel 4 then lands at u = 4.5,
    // between enlarged pixels 4 and 5, and blends source pixels 0 and 1 half and half.
    const int factor = std::max(1, (size + source_size - 1) / source_size);
    const int enlarged = source_size * factor;
    const double u = std::clamp((i + 0.5) * enlarged / size - 0.5, 0.0, enlarged - 1.0);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, enlarged - 1);
    // Two taps in one block have the same grey, so the weight is set to exactly 0 and the pixel
    // counts as unblended.
    const double weight = left / factor == right / factor ? 0.0 : u - left;
    return AxisSample{i, left / factor, right / factor, weight};
}

double modelled_grey(const std::uint8_t* greys, const AxisSample& sx, const AxisSample& sy) {
    const auto g = [greys](int x, int y) { return static_cast<double>(greys[y * SOURCE_W + x]); };
    // Mixes along x in both rows, then along y. Zero weights leave the source grey exact, which
    // departures relies on.
    return (g(sx.first, sy.first) * (1 - sx.weight) + g(sx.second, sy.first) * sx.weight) *
               (1 - sy.weight) +
           (g(sx.first, sy.second) * (1 - sx.weight) + g(sx.second, sy.second) * sx.weight) *
               sy.weight;
}

ModelledPicture modelled_picture(const std::uint8_t* indices, int w, int h) {
    std::vector<std::uint8_t> greys(SOURCE_W * SOURCE_H);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        greys[i] = static_cast<std::uint8_t>(displayed_grey(indices[i]));
    }
    ModelledPicture picture;
    picture.w = w;
    picture.h = h;
    picture.grey.assign(static_cast<std::size_t>(w) * h, 0.0);
    picture.blends.assign(picture.grey.size(), 0);
    // Without this case a 320 x 200 output would be fitted to 4:3 as a box 266 wide. Pixels
    // outside the box keep grey 0 and blend count 0, so the black bars must match exactly.
    const Box box = w == SOURCE_W && h == SOURCE_H ? Box{0, 0, w, h} : picture_box(w, h);
    std::vector<AxisSample> xs;
    for (int x = 0; x < box.w; ++x) {
        xs.push_back(axis_sample(x, box.w, SOURCE_W));
    }
    for (int y = 0; y < box.h; ++y) {
        const AxisSample sy = axis_sample(y, box.h, SOURCE_H);
        for (int x = 0; x < box.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(box.y + y) * w + box.x + x;
            picture.grey[at] = modelled_grey(greys.data(), xs[x], sy);
            picture.blends[at] = static_cast<std::uint8_t>((xs[x].weight != 0.0 ? 1 : 0) +
                                                           (sy.weight != 0.0 ? 1 : 0));
        }
    }
    return picture;
}

std::vector<std::uint8_t> rounded(const ModelledPicture& picture) {
    std::vector<std::uint8_t> out(picture.grey.size());
    std::transform(picture.grey.begin(), picture.grey.end(), out.begin(),
                   [](double g) { return static_cast<std::uint8_t>(std::lround(g)); });
    return out;
}

std::string departures(const ModelledPicture& model, const std::vector<std::uint8_t>& actual,
                       double tolerance) {
    if (actual.size() != model.grey.size()) {
        return std::to_string(actual.size()) + " pixels, not " + std::to_string(model.w) + " x " +
               std::to_string(model.h);
    }
    long count = 0;
    std::string first;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double difference = actual[i] - model.grey[i];
        // Pixels are visited row by row, so the one reported is the topmost, then leftmost.
        if (std::abs(difference) > (model.blends[i] == 0 ? 0.0 : tolerance)) {
            if (count++ == 0) {
                first = "pixel (" + std::to_string(i % model.w) + ", " +
                        std::to_string(i / model.w) + ") is " + std::to_string(actual[i]) +
                        ", the model " + std::to_string(model.grey[i]) +
                        (model.blends[i] == 0   ? " (exact)"
                         : model.blends[i] == 1 ? " (blended along one axis)"
                                                : " (blended along both)");
            }
        }
    }
    return count == 0
               ? std::string()
               : std::to_string(count) + " pixels depart from the model; the first: " + first;
}

} // namespace reference

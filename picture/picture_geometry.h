// Where the 320 x 200 picture goes in a window, and how it is scaled there:
// shown at 4:3 (each pixel 1.2 times as tall as wide, as on a CRT), centred
// with black bars, first enlarged by whole factors with nearest-neighbour so
// that every pixel becomes the same block, then smoothed to the final size.
#pragma once

namespace platform::picture {

struct Rect {
    int x;
    int y;
    int w;
    int h;
};

struct Factors {
    int x;
    int y;
};

// The largest 4:3 rectangle that fits in the output, centred.
Rect picture_rect(int output_w, int output_h);

// The smallest whole factors that enlarge the image to at least the picture
// size, so that the smoothing pass only ever shrinks (limited to what a
// texture of max_texture_size can hold).
Factors prescale_factors(Rect picture, int max_texture_size);

// A window of w x h shrunk in proportion until it fits an area of
// area_w x area_h (the usable part of a display); a size that fits already
// is kept as it is.
Rect window_fitted_to_area(int w, int h, int area_w, int area_h);

} // namespace platform::picture

// Draws the interface kit's images (the spinner wheel, the slider's tracks
// and thumb) as PNG files at twice their point size:
//   kit_images [RESOURCES_DIR]   (default: the source tree's Resources)
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "common/PNGDrawing.h"

namespace {
RGBA hex(unsigned rgb, double alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;

    // The spinner: twelve white spokes, fading round the wheel (drawn as a
    // template: only the alpha matters). 30 x 30 points.
    ok &= writePNG(dir + "/whiteWaitingIndicator@2x.png", 60, 60, [](double x, double y) {
        double dx = x - 30, dy = y - 30, d = std::hypot(dx, dy);
        if (d < 13 || d > 28) return RGBA{1, 1, 1, 0};
        double angle = std::atan2(dy, dx) + M_PI;  // 0 ... 2 pi
        double step = 2 * M_PI / 12;
        double index = std::floor(angle / step);
        double within = angle - index * step;
        // A spoke is 3 pixels wide at its middle.
        if (std::abs(within - step / 2) * d > 3) return RGBA{1, 1, 1, 0};
        return RGBA{1, 1, 1, 0.25 + 0.75 * index / 11};
    });

    // The track left of the thumb (named "Max"): the application's yellow.
    ok &= writePNG(dir + "/YellowSliderTrackMax@2x.png", 8, 8, [](double, double y) {
        return y >= 2 && y < 6 ? hex(0xffc801) : RGBA{0, 0, 0, 0};
    });
    // The track right of the thumb (named "Min"): a dim grey.
    ok &= writePNG(dir + "/YellowSliderTrackMin@2x.png", 8, 8, [](double, double y) {
        return y >= 2 && y < 6 ? hex(0x5a5a5a) : RGBA{0, 0, 0, 0};
    });
    // The thumb: a yellow disc with a darker rim, 22 x 22 points.
    ok &= writePNG(dir + "/YellowSliderThumb@2x.png", 44, 44, [](double x, double y) {
        double d = std::hypot(x - 22, y - 22);
        if (d > 20) return RGBA{0, 0, 0, 0};
        return d > 17 ? hex(0xefc000) : hex(0xffc801);
    });

    if (!ok) {
        std::fprintf(stderr, "kit_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

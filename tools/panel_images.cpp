// Draws the images of the video-unit panel and the downloaded files' edit
// mode as PNG files at twice their point size:
//   panel_images [RESOURCES_DIR]   (default: the source tree's Resources)
//   VideoUnitPlayBigIcon: a 100-point dark disc with a white ring and play triangle.
//   EditModeOffIcon, EditModeOnIcon: a 30-point mark, empty or ticked in yellow.
#include <cmath>
#include <cstdio>
#include <string>

#include "common/PNGDrawing.h"

namespace {

const RGBA kClearPixel{0, 0, 0, 0}, kWhitePixel{1, 1, 1, 1};
const RGBA kShade{0, 0, 0, 0.45}, kYellow{1.0, 200.0 / 255, 1.0 / 255, 1};

bool insideTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry);
    };
    const double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy), d3 = side(x, y, cx, cy, ax, ay);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Distance from (x, y) to the segment a-b.
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;
    ok &= writePNG(dir + "/VideoUnitPlayBigIcon@2x.png", 200, 200, [](double x, double y) {
        const double r = std::hypot(x - 100, y - 100);
        if (r > 96) return kClearPixel;
        if (r > 90) return kWhitePixel;
        return insideTriangle(x, y, 80, 62, 80, 138, 142, 100) ? kWhitePixel : kShade;
    });
    auto mark = [](bool on) {
        return [on](double x, double y) {
            const double r = std::hypot(x - 30, y - 30);
            if (r > 26) return kClearPixel;
            if (!on) return r > 22 ? kWhitePixel : kShade;
            const bool tick =
                segmentDistance(x, y, 17, 31, 26, 40) < 3.5 || segmentDistance(x, y, 26, 40, 43, 21) < 3.5;
            return tick ? RGBA{0.11, 0.11, 0.11, 1} : kYellow;
        };
    };
    ok &= writePNG(dir + "/EditModeOffIcon@2x.png", 60, 60, mark(false));
    ok &= writePNG(dir + "/EditModeOnIcon@2x.png", 60, 60, mark(true));
    if (!ok) {
        std::fprintf(stderr, "panel_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

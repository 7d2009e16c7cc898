// Draws the player screen's images (play, pause, previous, next, full screen
// on and off, the AirPlay route button) as PNG files at twice their point size:
//   player_images [RESOURCES_DIR]   (default: the source tree's Resources)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/PNGDrawing.h"

namespace {

const RGBA kWhite{1, 1, 1, 1}, kClear{0, 0, 0, 0};

// Inside the triangle a, b, c.
bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry);
    };
    const double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy), d3 = side(x, y, cx, cy, ax, ay);
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}
bool inRect(double x, double y, double l, double t, double r, double b) { return x >= l && x < r && y >= t && y < b; }

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;
    // 44 x 44 points, the shape in the middle 24 x 24.
    ok &= writePNG(dir + "/PlayerPlayIcon@2x.png", 88, 88,
                   [](double x, double y) { return inTriangle(x, y, 30, 22, 30, 66, 68, 44) ? kWhite : kClear; });
    ok &= writePNG(dir + "/PlayerPauseIcon@2x.png", 88, 88, [](double x, double y) {
        return inRect(x, y, 26, 22, 38, 66) || inRect(x, y, 50, 22, 62, 66) ? kWhite : kClear;
    });
    ok &= writePNG(dir + "/PlayerNextIcon@2x.png", 88, 88, [](double x, double y) {
        return inTriangle(x, y, 22, 26, 22, 62, 44, 44) || inTriangle(x, y, 42, 26, 42, 62, 64, 44) ||
                       inRect(x, y, 62, 26, 68, 62)
                   ? kWhite
                   : kClear;
    });
    ok &= writePNG(dir + "/PlayerPreviousIcon@2x.png", 88, 88, [](double x, double y) {
        return inTriangle(x, y, 66, 26, 66, 62, 44, 44) || inTriangle(x, y, 46, 26, 46, 62, 24, 44) ||
                       inRect(x, y, 20, 26, 26, 62)
                   ? kWhite
                   : kClear;
    });
    // Full screen: four corners pointing out (on) or in (off).
    auto corners = [](bool out) {
        return [out](double x, double y) {
            const double cx = std::abs(x - 44), cy = std::abs(y - 44);
            const double near = out ? 12 : 6, far = out ? 24 : 18;
            const double bar = out ? far - 4 : near;  // where the bracket's two strokes lie
            const bool horizontal = cx >= near && cx < far && cy >= bar && cy < bar + 4;
            const bool vertical = cy >= near && cy < far && cx >= bar && cx < bar + 4;
            return horizontal || vertical ? kWhite : kClear;
        };
    };
    ok &= writePNG(dir + "/PlayerFullScreenOnIcon@2x.png", 88, 88, corners(true));
    ok &= writePNG(dir + "/PlayerFullScreenOffIcon@2x.png", 88, 88, corners(false));
    // AirPlay: a screen outline with a triangle under it; 34 points on the
    // iPhone, 40 on the iPad.
    auto airPlay = [](double s) {
        return [s](double x, double y) {
            const double l = s * 0.18, r = s * 0.82, t = s * 0.2, b = s * 0.66, w = s * 0.06;
            const bool frame = inRect(x, y, l, t, r, b) && !inRect(x, y, l + w, t + w, r - w, b - w) &&
                               !(y > b - w && x > s * 0.36 && x < s * 0.64);
            const bool arrow = inTriangle(x, y, s * 0.5, s * 0.56, s * 0.3, s * 0.82, s * 0.7, s * 0.82);
            return frame || arrow ? kWhite : kClear;
        };
    };
    ok &= writePNG(dir + "/PlayerAirPlay_iPhone@2x.png", 68, 68, airPlay(68));
    ok &= writePNG(dir + "/PlayerAirPlay_iPad@2x.png", 80, 80, airPlay(80));
    if (!ok) {
        std::fprintf(stderr, "player_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

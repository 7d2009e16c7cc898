// Draws the popover's images (the bubble and its arrows) as PNG files:
//   popover_images [RESOURCES_DIR]   (default: the source tree's Resources)
// The simple set is a rounded bubble 30 x 30 with arrows of 20 x 10 (up,
// down) and 10 x 20 (left, right); the image-based set only brings its two
// arrows, the bubble being the caller's. Bubble and arrows are a shade lighter
// than the screens' "1D1D1D" and outlined in the popovers' grey "6d6d6d", so
// their edge reads on the dark screens; an arrow's outline stays open on the
// side that meets the bubble.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "common/PNGDrawing.h"

namespace {
constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kFill{0x2C / 255.0, 0x2C / 255.0, 0x2C / 255.0, 1};
constexpr RGBA kOutline{0x6D / 255.0, 0x6D / 255.0, 0x6D / 255.0, 1};
constexpr double kOutlineWidth = 1;

// A rounded rectangle filling w x h with corner radius r, outlined inside its edge.
std::function<RGBA(double, double)> bubble(double w, double h, double r) {
    return [=](double x, double y) {
        double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
        // How far inside the edge the point lies (negative: outside).
        double inside = r - std::hypot(x - cx, y - cy);
        if (inside < 0) return kClear;
        return inside < kOutlineWidth ? kOutline : kFill;
    };
}

// A triangle whose base lies on one edge of a w x h box and whose tip touches
// the opposite edge; `dir` is where the tip points: 'u', 'd', 'l' or 'r'.
// Its two slanted sides are outlined; its base is not.
std::function<RGBA(double, double)> arrow(double w, double h, char dir) {
    return [=](double x, double y) {
        double along, across, length, base;
        switch (dir) {
            case 'u':
                along = h - y, across = x - w / 2, length = h, base = w;
                break;
            case 'd':
                along = y, across = x - w / 2, length = h, base = w;
                break;
            case 'l':
                along = w - x, across = y - h / 2, length = w, base = h;
                break;
            default:
                along = x, across = y - h / 2, length = w, base = h;
                break;
        }
        // Half the base's width at the base, none at the tip.
        double half = base / 2 * (1 - along / length);
        double gap = half - std::abs(across);
        if (gap < 0) return kClear;
        // The distance to the nearer slanted side, square to it.
        double toSide = gap * length / std::hypot(length, base / 2);
        return toSide < kOutlineWidth ? kOutline : kFill;
    };
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;
    ok &= writePNG(dir + "/popoverBgSimple.png", 30, 30, bubble(30, 30, 6));
    ok &= writePNG(dir + "/popoverArrowUpSimple.png", 20, 10, arrow(20, 10, 'u'));
    ok &= writePNG(dir + "/popoverArrowDownSimple.png", 20, 10, arrow(20, 10, 'd'));
    ok &= writePNG(dir + "/popoverArrowLeftSimple.png", 10, 20, arrow(10, 20, 'l'));
    ok &= writePNG(dir + "/popoverArrowRightSimple.png", 10, 20, arrow(10, 20, 'r'));
    ok &= writePNG(dir + "/Popover_Arrow_Up.png", 26, 13, arrow(26, 13, 'u'));
    ok &= writePNG(dir + "/Popover_Arrow_Down.png", 26, 13, arrow(26, 13, 'd'));
    if (!ok) {
        std::fprintf(stderr, "popover_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

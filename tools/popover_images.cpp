// Draws the popover's images (the bubble and its arrows) as PNG files:
//   popover_images [RESOURCES_DIR]   (default: the source tree's Resources)
// The simple set is a dark rounded bubble 30 x 30 with arrows of 20 x 10
// (up, down) and 10 x 20 (left, right); the image-based set only brings its
// two arrows, the bubble being the caller's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "common/PNGDrawing.h"

namespace {
constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kBubble{0x1D / 255.0, 0x1D / 255.0, 0x1D / 255.0, 0.96};

// A rounded rectangle filling w x h with corner radius r.
std::function<RGBA(double, double)> bubble(double w, double h, double r) {
    return [=](double x, double y) {
        double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
        return std::hypot(x - cx, y - cy) <= r ? kBubble : kClear;
    };
}

// A triangle whose base lies on one edge of a w x h box and whose tip touches
// the opposite edge; `dir` is where the tip points: 'u', 'd', 'l' or 'r'.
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
        return std::abs(across) <= half ? kBubble : kClear;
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

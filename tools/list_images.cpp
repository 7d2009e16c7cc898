// Draws the catalogue lists' icons (white, 22 x 22 points) as PNG files at
// twice their point size:
//   list_images [RESOURCES_DIR]   (default: the source tree's Resources)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/PNGDrawing.h"

namespace {
constexpr RGBA kWhite{1, 1, 1, 1}, kNone{1, 1, 1, 0};

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;

    // The search button: a magnifying glass, its handle to the lower right.
    ok &= writePNG(dir + "/searchIcon@2x.png", 44, 44, [](double x, double y) {
        double ring = std::abs(std::hypot(x - 18, y - 18) - 11);
        if (ring <= 2) return kWhite;
        return segmentDistance(x, y, 26.5, 26.5, 37, 37) <= 2.5 ? kWhite : kNone;
    });

    // The filter button: three bars narrowing downwards, like a funnel.
    ok &= writePNG(dir + "/filterIcon@2x.png", 44, 44, [](double x, double y) {
        const double bars[][3] = {{10, 6, 38}, {22, 12, 32}, {34, 18, 26}};  // y, left, right
        for (const auto& b : bars)
            if (segmentDistance(x, y, b[1], b[0], b[2], b[0]) <= 2) return kWhite;
        return kNone;
    });

    if (!ok) {
        std::fprintf(stderr, "list_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

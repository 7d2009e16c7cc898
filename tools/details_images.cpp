// Draws the details screens' icons (white on clear), the group selector's
// arrow and the banner shown when a banner does not load, as PNG files at
// twice their point size:
//   details_images [RESOURCES_DIR]   (default: the source tree's Resources)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/PNGDrawing.h"

namespace {
constexpr RGBA kWhite{1, 1, 1, 1}, kNone{1, 1, 1, 0};

struct Point {
    double x, y;
};

double segmentDistance(double px, double py, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// A five-pointed star centred at (cx, cy), its first point up.
std::array<Point, 10> star(double cx, double cy, double outer, double inner) {
    std::array<Point, 10> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + static_cast<double>(i) * M_PI / 5;
        points[i] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
    }
    return points;
}

template <std::size_t N>
bool inside(const std::array<Point, N>& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = N - 1; i < N; j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

template <std::size_t N>
double edgeDistance(const std::array<Point, N>& polygon, double x, double y) {
    double best = 1e9;
    for (std::size_t i = 0, j = N - 1; i < N; j = i++)
        best = std::min(best, segmentDistance(x, y, polygon[j], polygon[i]));
    return best;
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    bool ok = true;
    const auto shape = star(22, 23, 16, 6.5);

    // Not in the library: the outline of a star.
    ok &= writePNG(dir + "/addToFavoritesIcon_iPhone@2x.png", 44, 44,
                   [&](double x, double y) { return edgeDistance(shape, x, y) <= 1.6 ? kWhite : kNone; });
    // In the library: the star filled.
    ok &= writePNG(dir + "/removeFromFavoritesIcon_iPhone@2x.png", 44, 44, [&](double x, double y) {
        return inside(shape, x, y) || edgeDistance(shape, x, y) <= 1.6 ? kWhite : kNone;
    });

    // Share: a tray open at the top with an arrow rising out of it.
    ok &= writePNG(dir + "/shareIcon@2x.png", 44, 44, [](double x, double y) {
        const Point tray[] = {{16, 18}, {10, 18}, {10, 38}, {34, 38}, {34, 18}, {28, 18}};
        for (std::size_t i = 0; i + 1 < std::size(tray); ++i)
            if (segmentDistance(x, y, tray[i], tray[i + 1]) <= 1.6) return kWhite;
        if (segmentDistance(x, y, {22, 6}, {22, 27}) <= 1.6) return kWhite;
        if (segmentDistance(x, y, {22, 5}, {15.5, 11.5}) <= 1.6) return kWhite;
        return segmentDistance(x, y, {22, 5}, {28.5, 11.5}) <= 1.6 ? kWhite : kNone;
    });

    // Trailer: a play triangle in a ring, 16 points.
    ok &= writePNG(dir + "/trailerIcon@2x.png", 32, 32, [](double x, double y) {
        if (std::abs(std::hypot(x - 16, y - 16) - 13.5) <= 1.5) return kWhite;
        const std::array<Point, 3> play{{{12, 9}, {24, 16}, {12, 23}}};
        return inside(play, x, y) ? kWhite : kNone;
    });

    // Description: an "i" in a ring.
    ok &= writePNG(dir + "/infoIcon@2x.png", 44, 44, [](double x, double y) {
        if (std::abs(std::hypot(x - 22, y - 22) - 15) <= 1.6) return kWhite;
        if (std::hypot(x - 22, y - 14) <= 2.2) return kWhite;
        return segmentDistance(x, y, {22, 19.5}, {22, 31}) <= 1.8 ? kWhite : kNone;
    });

    // The group selector's arrow: a small yellow triangle pointing down.
    ok &= writePNG(dir + "/groupSelectorArrow@2x.png", 20, 12, [](double x, double y) {
        const std::array<Point, 3> triangle{{{2, 2}, {18, 2}, {10, 11}}};
        return inside(triangle, x, y) ? RGBA{1, 0.784, 0.004, 1} : kNone;
    });

    // The banner without a picture: a dark field with a faint framed landscape.
    ok &= writePNG(dir + "/bannerNoImage@2x.png", 640, 314, [](double x, double y) {
        const RGBA field{0.11, 0.11, 0.11, 1}, mark{0.27, 0.27, 0.27, 1};
        const double left = 270, right = 370, top = 112, bottom = 192;
        const bool frame = x >= left && x <= right && y >= top && y <= bottom &&
                           (x < left + 5 || x > right - 5 || y < top + 5 || y > bottom - 5);
        if (frame) return mark;
        const std::array<Point, 5> hill{{{282, 182}, {312, 142}, {332, 164}, {342, 154}, {360, 182}}};
        if (inside(hill, x, y)) return mark;
        return std::hypot(x - 345, y - 132) <= 9 ? mark : field;
    });

    if (!ok) {
        std::fprintf(stderr, "details_images: could not write the images into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

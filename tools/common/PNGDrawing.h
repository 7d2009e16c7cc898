#pragma once
// The image tools' drawing: a picture given as a colour at each point,
// written as a PNG file.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "UIKit/CGImage.h"

struct RGBA {
    double r, g, b, a;
};

// Samples each pixel 4 x 4 times for smooth edges; `shade` answers the
// straight colour at a point in pixel coordinates.
inline bool writePNG(const std::string& path, std::size_t w, std::size_t h,
                     const std::function<RGBA(double, double)>& shade) {
    std::vector<std::uint8_t> pixels(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    RGBA c = shade(static_cast<double>(x) + (sx + 0.5) / 4, static_cast<double>(y) + (sy + 0.5) / 4);
                    acc[0] += c.r * c.a, acc[1] += c.g * c.a, acc[2] += c.b * c.a, acc[3] += c.a;
                }
            std::uint8_t* p = pixels.data() + (y * w + x) * 4;
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(std::lround(acc[i] / 16 * 255));
        }
    CGImage image(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    auto png = image.pngData();
    if (!png) return false;
    std::ofstream out(path, std::ios::binary);
    out << *png;
    return static_cast<bool>(out);
}

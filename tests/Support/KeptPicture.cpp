/*
 * Compares a drawn screen pixel by pixel with a PNG kept in the source tree, or rewrites that PNG
 * when PLOVIX_UPDATE_SNAPSHOTS is set to 1. It also builds small posters whose colour depends only
 * on their index, so pictures kept from runs that load them come out the same on every run.
 */
#include "Support/KeptPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "Support/TestFiles.h"

void expectLooksAsKept(const CGImageRef& shot, const std::string& folder, const std::string& name) {
    ASSERT_TRUE(shot);
    const std::string kept = std::string(PLOVIX_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
    // Only the exact value "1" switches to update mode; the test then passes without any
    // comparison.
    if (const char* update = std::getenv("PLOVIX_UPDATE_SNAPSHOTS"); update && std::string(update) == "1") {
        writeFile(kept, *shot->pngData());
        return;
    }
    auto expected = CGImage::decode(readFile(kept));
    ASSERT_TRUE(expected) << "no picture kept at " << kept;
    ASSERT_EQ(shot->width(), expected->width());
    ASSERT_EQ(shot->height(), expected->height());
    std::size_t differing = 0;
    for (std::size_t y = 0; y < shot->height(); ++y)
        for (std::size_t x = 0; x < shot->width(); ++x) {
            auto a = shot->pixelAt(x, y), b = expected->pixelAt(x, y);
            auto d = [](int u, int v) { return std::abs(u - v); };
            // A pixel counts as differing when any one channel, alpha included, is more than 24 of
            // 255 away from the kept one.
            if (std::max({d(a.r, b.r), d(a.g, b.g), d(a.b, b.b), d(a.a, b.a)}) > 24) ++differing;
        }
    // Antialiasing may differ a little; a changed layout differs a lot.
    if (differing > shot->width() * shot->height() / 500) {
        const std::string failed = std::string(PLOVIX_BINARY_DIR) + "/snapshot-failures/" + name + ".png";
        writeFile(failed, *shot->pngData());
        ADD_FAILURE() << differing << " pixels differ from " << kept << "; drawn: " << failed;
    }
}

std::shared_ptr<UIImage> colouredPoster(std::size_t index) {
    const std::size_t w = 20, h = 30;
    // Hue steps 47 degrees per index, e.g. index 8 gives 376 % 360 = 16; since 47 and 360 share no
    // factor, 360 indices pass before a hue repeats.
    const unsigned hue = static_cast<unsigned>(index * 47 % 360);
    auto channel = [&](unsigned shift) {
        double x = ((hue + shift) % 360) / 360.0;
        // A triangle wave over the hue circle: 70 at x = 0, rising to 190 at x = 0.5 and back
        // down. The 120 and 240 offsets put the three channels out of phase.
        return 70 + 120 * (x < 0.5 ? x * 2 : 2 - x * 2);
    };
    const double r = channel(0), g = channel(120), b = channel(240);
    std::vector<std::uint8_t> pixels(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // Rows 19 to 21 form the dark band at 45%; the other rows fade from full brightness at
            // the top to 1 - 0.4 * 29 / 30, about 0.61, at the bottom.
            const double k = (y > 18 && y < 22) ? 0.45 : 1.0 - 0.4 * static_cast<double>(y) / h;
            auto* p = pixels.data() + (y * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(r * k), p[1] = static_cast<std::uint8_t>(g * k);
            p[2] = static_cast<std::uint8_t>(b * k), p[3] = 255;
        }
    // Alpha is always 255, so the premultiplied layout holds the colours unchanged.
    auto image = std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return UIImage::imageWithCGImage(image, 1);
}

#include "Support/KeptPicture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Support/TestFiles.h"

void expectLooksAsKept(const CGImageRef& shot, const std::string& folder, const std::string& name) {
    ASSERT_TRUE(shot);
    const std::string kept = std::string(PLOVIX_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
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
            if (std::max({d(a.r, b.r), d(a.g, b.g), d(a.b, b.b), d(a.a, b.a)}) > 24) ++differing;
        }
    // Antialiasing may differ a little; a changed layout differs a lot.
    if (differing > shot->width() * shot->height() / 500) {
        const std::string failed = std::string(PLOVIX_BINARY_DIR) + "/snapshot-failures/" + name + ".png";
        writeFile(failed, *shot->pngData());
        ADD_FAILURE() << differing << " pixels differ from " << kept << "; drawn: " << failed;
    }
}

/*
 * Pixel checks for the render tests: px reads one pixel of a rendered image, near compares it with
 * an expected pixel and reports both when they differ, the k constants name opaque colours and a
 * fully transparent one, and box makes a view filled with one colour for building view trees.
 */
#pragma once
// Pixel checks shared by the drawing tests.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "UIKit/CGImage.h"
#include "UIKit/UIView.h"

namespace pixels {

using Pixel = CGImage::Pixel;

// Coordinates are image pixels, not points; callers keep them non-negative and inside the image,
// because the cast to size_t checks nothing itself.
inline Pixel px(const CGImageRef& image, int x, int y) {
    return image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}

// Each of r, g, b and a must lie within the tolerance, inclusive: with the default 3, an expected
// 255 accepts 252 and rejects 251.
inline ::testing::AssertionResult near(Pixel actual, Pixel expected, int tolerance = 3) {
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(actual.r, expected.r) <= tolerance && d(actual.g, expected.g) <= tolerance &&
        d(actual.b, expected.b) <= tolerance && d(actual.a, expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
                                         << "," << int(actual.a) << ") expected (" << int(expected.r) << ","
                                         << int(expected.g) << "," << int(expected.b) << "," << int(expected.a) << ")";
}

inline constexpr Pixel kWhite{255, 255, 255, 255};
inline constexpr Pixel kRed{255, 0, 0, 255};
inline constexpr Pixel kGreen{0, 255, 0, 255};
inline constexpr Pixel kBlue{0, 0, 255, 255};
inline constexpr Pixel kClear{0, 0, 0, 0};

inline std::shared_ptr<UIView> box(CGRect frame, UIColor colour) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(colour);
    return v;
}

}  // namespace pixels

#pragma once
// Draws a view tree with Cairo: backgrounds, opacity (as a group, so it
// multiplies down the tree), hidden views skipped, clipping, transforms (a 3D
// transform by its affine part), corner radii, borders, shadows, layer
// contents, images by content mode (cap insets, template tint), label and
// button texts, text fields and views, sliders, activity indicators, bars and
// selected cells. Free sublayers are drawn in layer order with their views.
#include <memory>

#include "UIKit/CGGeometry.h"
#include "UIKit/CGImage.h"

class UIView;
class CALayer;

class ViewRenderer {
public:
    // The view's bounds (its subtree included) as an RGBA bitmap with
    // premultiplied alpha (kCGImageAlphaPremultipliedLast) of
    // ceil(size * scale) pixels; scale 0 takes the main screen's. Pending
    // layout runs first unless layoutFirst is false. Nothing for an empty view.
    static CGImageRef renderView(UIView& view, CGFloat scale = 0, bool layoutFirst = true);
    // Only rect, in the view's bounds coordinates.
    static CGImageRef renderViewRect(UIView& view, CGRect rect, CGFloat scale = 0, bool layoutFirst = true);
    // Draws into a bitmap the caller owns (cairo's ARGB32 layout: premultiplied
    // 32-bit pixels, native byte order), cleared first. False when the bitmap
    // is unusable.
    static bool renderViewInto(UIView& view, CGRect rect, CGFloat scale, unsigned char* data, int width, int height,
                               int stride, bool layoutFirst = true);

    // An RGBA image (premultiplied, alpha last) of a bitmap in cairo's ARGB32 layout.
    static CGImageRef imageFromARGB32(const unsigned char* data, int width, int height, int stride);

    // Drops cached image conversions (tests; the cache also trims itself).
    static void clearCaches();
};

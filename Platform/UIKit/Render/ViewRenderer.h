#pragma once
// Draws a view tree with Cairo, layer by layer: hidden layers skipped, then
// the transform, opacity (as a group, so it multiplies down the tree), shadow,
// background, clip and corner radius, layer contents, the view's own drawRect,
// the sublayers in order and the border. Free sublayers are drawn in layer
// order with their views. Layers with animations show their presentation
// values at the clock's current time.
#include <memory>
#include <optional>
#include <vector>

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
    // 32-bit pixels, native byte order), cleared first unless the view is
    // opaque; with a region (bitmap pixels) only that part is cleared and
    // drawn. False when the bitmap is unusable.
    static bool renderViewInto(UIView& view, CGRect rect, CGFloat scale, unsigned char* data, int width, int height,
                               int stride, bool layoutFirst = true, std::optional<CGRect> region = std::nullopt);
    // The part of such a bitmap (whole pixels) that the shown views marked
    // with setNeedsDisplay since they were last drawn cover; nothing when no
    // view inside it is marked.
    static std::optional<CGRect> markedRect(UIView& view, CGRect rect, CGFloat scale, int width, int height);
    // The same as a few separate parts (a slider at the top and a movie's
    // picture below it need not redraw what lies between).
    static std::vector<CGRect> markedRects(UIView& view, CGRect rect, CGFloat scale, int width, int height);

    // An RGBA image (premultiplied, alpha last) of a bitmap in cairo's ARGB32 layout.
    static CGImageRef imageFromARGB32(const unsigned char* data, int width, int height, int stride);

    // Whether the last render on this thread drew something that a running
    // animation moves (a window keeps redrawing while it does).
    static bool lastRenderAnimated();

    // Drops cached image conversions (tests; the cache also trims itself).
    static void clearCaches();
};

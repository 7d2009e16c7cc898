/*
 * Keeps a per-thread stack of drawing contexts: image contexts created here and contexts pushed by
 * callers. The current context is the top of the stack. Each end or pop call removes the top only
 * when it is of its own kind, so a mismatched call leaves the stack alone.
 */
#include "UIGraphics.h"

#include <cmath>
#include <vector>

#include "UIImage.h"
#include "UIScreen.h"

namespace {
struct Entry {
    CGContextRef context;
    CGFloat scale = 1;
    bool imageContext = false;
};
thread_local std::vector<Entry> tStack;
}  // namespace

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    // A zero or negative scale means the main screen's scale.
    if (scale <= 0) scale = UIScreen::mainScreen()->scale();
    auto w = static_cast<std::size_t>(std::ceil(size.width * scale));
    auto h = static_cast<std::size_t>(std::ceil(size.height * scale));
    // The pixel size is rounded up; 10.3 x 2 points at scale 2 give 21 x 4. An empty size, or more
    // than 16384 pixels on a side, pushes nothing.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return;
    auto info = opaque ? kCGImageAlphaNoneSkipLast : kCGImageAlphaPremultipliedLast;
    // Rows are 4 bytes per pixel, and the transform maps points to pixels.
    auto ctx = std::make_shared<CGContext>(nullptr, w, h, w * 4, info, CGAffineTransformMakeScale(scale, scale));
    tStack.push_back({ctx, scale, true});
}

// Draws at scale 1, not at the screen's scale.
void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

CGContextRef UIGraphicsGetCurrentContext() { return tStack.empty() ? nullptr : tStack.back().context; }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    if (tStack.empty() || !tStack.back().imageContext) return nullptr;
    // The image carries the context's scale, so its point size matches the size that was asked
    // for.
    return UIImage::imageWithCGImage(tStack.back().context->makeImage(), tStack.back().scale);
}

void UIGraphicsEndImageContext() {
    if (!tStack.empty() && tStack.back().imageContext) tStack.pop_back();
}

void UIGraphicsPushContext(CGContextRef context) {
    // Pushed contexts get scale 1 and never give images.
    if (context) tStack.push_back({std::move(context), 1, false});
}

void UIGraphicsPopContext() {
    if (!tStack.empty() && !tStack.back().imageContext) tStack.pop_back();
}

#pragma once
// Cairo drawing shared by the renderer, the drawing context of a view's
// drawRect and the kit views: image bitmaps converted once per CGImage,
// colours, rounded rectangles, images by content mode (cap insets, template
// tint).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>

#include "UIKit/CGGeometry.h"
#include "UIKit/CGImage.h"
#include "UIKit/UIColor.h"

class UIImage;

namespace detail {

// A new cairo surface (ARGB32) of the image's pixels; null for an empty image.
cairo_surface_t* createCairoSurface(const CGImage& image);
// The image as a cairo surface (ARGB32), cached while the image lives; null
// for an empty image. The cache owns the surface.
cairo_surface_t* cairoSurfaceFor(const CGImageRef& image);
void clearCairoSurfaceCache();

// Draws with Cairo in the current graphics context's user space (nothing
// without a context): how kit views draw their content in drawRect.
void drawInCurrentContext(const std::function<void(cairo_t*)>& draw);

void setCairoColor(cairo_t* cr, const UIColor& c);
// A rectangle with rounded corners as a sub-path (plain when radius <= 0).
void roundedRectPath(cairo_t* cr, CGRect r, CGFloat radius);
bool visibleColor(const std::optional<UIColor>& c);

// The image into dst: stretched, or nine pieces around its cap insets
// (the middle tiled for a tiling image); a tint fills its shape instead.
void drawUIImage(cairo_t* cr, const UIImage& image, CGRect dst, const std::optional<UIColor>& tint);
// Where an image of size s goes in bounds b under a UIViewContentMode.
CGRect contentModeRect(int mode, CGRect b, CGSize s);
// A layer's contentsGravity as a content mode.
int contentModeForGravity(const std::string& gravity);
// The image in a view's bounds by content mode; a stretchable image fills them.
void drawUIImageInBounds(cairo_t* cr, const UIImage& image, CGRect bounds, int mode,
                         const std::optional<UIColor>& tint);

// A bar's ground: its background image when it has one (even none for the
// state), else its tint or the style's grey; a hairline along the bottom.
void drawBarBackground(cairo_t* cr, CGRect b, const std::shared_ptr<UIImage>& background, bool hasBackgroundImage,
                       const std::optional<UIColor>& barTint, bool dark, bool hairline);

}  // namespace detail

/*
 * Converts image pixels to Cairo surfaces cached by image address, and draws images through them.
 * drawUIImage cuts an image with cap insets into a 3 by 3 grid using spans and paints each piece
 * with drawPiece, while contentModeRect decides where an image sits in a view's bounds. Each cache
 * entry holds a weak reference, so a surface is reused only while its image lives; dead entries
 * are swept once the cache passes 256. Colour, rounded-rectangle and bar helpers paint straight
 * into the context they are given.
 */
#include "CairoDrawing.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numbers>

#include "UIKit/CGContext.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

namespace detail {

namespace {

// ---- bitmaps of images, converted once per CGImage ------------------------

struct CachedSurface {
    // Tells whether the image that had this address still lives, since a freed image's address may
    // be reused by a new image.
    std::weak_ptr<CGImage> image;
    // Owned by the cache, and destroyed when the entry is dropped, when the cache is cleared or at
    // program exit.
    cairo_surface_t* surface = nullptr;
};

// Frees its surfaces when the program ends, so none outlives the map.
struct SurfaceCache : std::map<const CGImage*, CachedSurface> {
    SurfaceCache() = default;
    SurfaceCache(const SurfaceCache&) = delete;
    SurfaceCache& operator=(const SurfaceCache&) = delete;
    ~SurfaceCache() {
        for (auto& [key, entry] : *this) cairo_surface_destroy(entry.surface);
    }
};

SurfaceCache& surfaceCache() {
    // A function-local static, built on first use and destroyed at exit together with its
    // surfaces.
    static SurfaceCache cache;
    return cache;
}

// Only entries whose image has gone are dropped; live images keep their surfaces.
void trimCache() {
    auto& cache = surfaceCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.image.expired()) {
            cairo_surface_destroy(it->second.surface);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

cairo_surface_t* createCairoSurface(const CGImage& image) {
    if (image.width() == 0 || image.height() == 0) return nullptr;
    int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // A surface that failed is still an object, and it must be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Writing to an image surface's data directly needs a flush before and a mark-dirty after.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            auto p = image.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            // Each pixel becomes one native-endian 32-bit word with alpha in the top byte, then
            // red, green and blue: the CAIRO_FORMAT_ARGB32 layout.
            row[x] = (std::uint32_t{p.a} << 24) | (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* cairoSurfaceFor(const CGImageRef& image) {
    if (!image || image->width() == 0 || image->height() == 0) return nullptr;
    auto& cache = surfaceCache();
    auto it = cache.find(image.get());
    if (it != cache.end()) {
        // A live hit returns the cached surface. An entry whose image has died is freed and
        // rebuilt below, even though the address matched.
        if (!it->second.image.expired()) return it->second.surface;
        cairo_surface_destroy(it->second.surface);
        cache.erase(it);
    }
    // The cache is swept for dead images only once it holds more than 256 entries.
    if (cache.size() > 256) trimCache();
    cairo_surface_t* s = createCairoSurface(*image);
    if (!s) return nullptr;
    cache[image.get()] = {image, s};
    return s;
}

void clearCairoSurfaceCache() {
    // Every surface is destroyed whether or not its image lives, so any pointer handed out before
    // no longer holds; later requests convert the images again.
    for (auto& [key, entry] : surfaceCache()) cairo_surface_destroy(entry.surface);
    surfaceCache().clear();
}

namespace {

// One piece of a bitmap (pixels) into a rectangle (points): stretched, or
// tiled at the image's scale.
void drawPiece(cairo_t* cr, cairo_surface_t* surface, CGRect src, CGRect dst, bool tileX, bool tileY, CGFloat scale,
               const std::optional<UIColor>& tint) {
    // An empty source or destination piece draws nothing; this is what happens to a squeezed
    // middle.
    if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) return;
    // The sub-surface shares the bitmap's pixels and starts at the piece's origin, so pattern
    // coordinates count from the piece.
    cairo_surface_t* sub =
        cairo_surface_create_for_rectangle(surface, src.origin.x, src.origin.y, src.size.width, src.size.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(sub);
    // The pattern matrix maps user space to pixels: subtract dst.origin, then scale. Example: a 30
    // pixel piece stretched into 60 points gives sx 0.5. Tiled at scale 2 it gives sx 2, so the
    // piece repeats every 15 points.
    double sx = tileX ? scale : src.size.width / dst.size.width;
    double sy = tileY ? scale : src.size.height / dst.size.height;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -dst.origin.x, -dst.origin.y);
    cairo_pattern_set_matrix(pattern, &m);
    // Padding repeats a stretched piece's edge pixels instead of letting filtering fade it to
    // transparent at the border.
    cairo_pattern_set_extend(pattern, tileX || tileY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_save(cr);
    cairo_rectangle(cr, dst.origin.x, dst.origin.y, dst.size.width, dst.size.height);
    // The clip keeps a repeating or padded pattern inside the destination; cairo_restore removes
    // the clip afterwards.
    cairo_clip(cr);
    if (tint) {
        // A template image keeps only its shape; the tint fills it.
        setCairoColor(cr, *tint);
        // The mask uses only the pattern's alpha, so the tint colour replaces the image's colours.
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(sub);
}

// Three spans along one axis: cap, middle, cap; caps shrink together when
// the destination is shorter than both.
struct Spans {
    // Cut positions in source pixels, from 0 to the full length; dst holds the same cuts in
    // destination points.
    double src[4];
    double dst[4];
};
Spans spans(double srcLength, double capA, double capB, double dstOrigin, double dstLength, double scale) {
    // Caps are in points and are clamped so that together they never exceed the source's length in
    // points.
    capA = std::clamp(capA, 0.0, srcLength / scale);
    capB = std::clamp(capB, 0.0, srcLength / scale - capA);
    // Example: a 30 pixel source at scale 2 is 15 points long. Caps of 5 and 5 into 8 points give
    // k = 0.8, so each cap is 4 points and the middle is empty, while the source cuts stay at 0,
    // 10, 20 and 30 pixels.
    double k = capA + capB > dstLength && capA + capB > 0 ? dstLength / (capA + capB) : 1.0;
    Spans s{};
    s.src[0] = 0;
    s.src[1] = capA * scale;
    s.src[2] = srcLength - capB * scale;
    s.src[3] = srcLength;
    s.dst[0] = dstOrigin;
    s.dst[1] = dstOrigin + capA * k;
    s.dst[2] = dstOrigin + dstLength - capB * k;
    s.dst[3] = dstOrigin + dstLength;
    return s;
}

}  // namespace

void drawInCurrentContext(const std::function<void(cairo_t*)>& draw) {
    // Nothing is drawn without a current context.
    if (auto context = UIGraphicsGetCurrentContext()) context->drawWithCairo(draw);
}

// ---- shapes and colours ---------------------------------------------------

void setCairoColor(cairo_t* cr, const UIColor& c) {
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
}

void roundedRectPath(cairo_t* cr, CGRect r, CGFloat radius) {
    r = CGRectStandardize(r);
    // The radius is clamped to half the shorter side: 50 on a 40 by 20 rectangle becomes 10.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    double x0 = r.origin.x, y0 = r.origin.y, x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    const double pi = std::numbers::pi;
    // A new sub-path keeps the first arc from joining the current point with a line.
    cairo_new_sub_path(cr);
    // The arcs run clockwise in Cairo's y-down space, from the top-right corner round to the
    // top-left.
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, pi / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, pi / 2, pi);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// No colour and a fully transparent colour both count as invisible.
bool visibleColor(const std::optional<UIColor>& c) { return c && c->alpha() > 0; }

void drawUIImage(cairo_t* cr, const UIImage& image, CGRect dst, const std::optional<UIColor>& tint) {
    cairo_surface_t* surface = cairoSurfaceFor(image.CGImage());
    if (!surface) return;
    // Sizes are in pixels; the scale turns the cap insets, which are in points, into pixels.
    double pw = static_cast<double>(image.CGImage()->width()), ph = static_cast<double>(image.CGImage()->height());
    double scale = image.scale() > 0 ? image.scale() : 1;
    UIEdgeInsets caps = image.capInsets();
    // Without cap insets the whole bitmap is stretched into dst as one piece.
    if (caps == UIEdgeInsetsZero) {
        drawPiece(cr, surface, CGRectMake(0, 0, pw, ph), dst, false, false, scale, tint);
        return;
    }
    bool tile = image.resizingMode() == UIImageResizingModeTile;
    Spans h = spans(pw, caps.left, caps.right, dst.origin.x, dst.size.width, scale);
    Spans v = spans(ph, caps.top, caps.bottom, dst.origin.y, dst.size.height, scale);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            CGRect src = CGRectMake(h.src[col], v.src[row], h.src[col + 1] - h.src[col], v.src[row + 1] - v.src[row]);
            CGRect d = CGRectMake(h.dst[col], v.dst[row], h.dst[col + 1] - h.dst[col], v.dst[row + 1] - v.dst[row]);
            // Corners are always stretched. With tiling, the middle column repeats across, the
            // middle row repeats down, and the centre repeats both ways.
            drawPiece(cr, surface, src, d, tile && col == 1, tile && row == 1, scale, tint);
        }
}

// Where an image of size s goes in bounds b under a content mode.
CGRect contentModeRect(int mode, CGRect b, CGSize s) {
    // An image without width or height fills the bounds.
    if (s.width <= 0 || s.height <= 0) return b;
    double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    switch (mode) {
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            // Example: bounds 100 by 50 and an image 20 by 20. Fit takes k = 2.5, giving a 50 by
            // 50 rect at x + 25; fill takes k = 5, giving a 100 by 100 rect at y - 25.
            double k = mode == UIViewContentModeScaleAspectFit ? std::min(w / s.width, h / s.height)
                                                               : std::max(w / s.width, h / s.height);
            double iw = s.width * k, ih = s.height * k;
            return CGRectMake(x + (w - iw) / 2, y + (h - ih) / 2, iw, ih);
        }
        case UIViewContentModeCenter:
            return CGRectMake(x + (w - s.width) / 2, y + (h - s.height) / 2, s.width, s.height);
        case UIViewContentModeTop:
            return CGRectMake(x + (w - s.width) / 2, y, s.width, s.height);
        case UIViewContentModeBottom:
            return CGRectMake(x + (w - s.width) / 2, y + h - s.height, s.width, s.height);
        case UIViewContentModeLeft:
            return CGRectMake(x, y + (h - s.height) / 2, s.width, s.height);
        case UIViewContentModeRight:
            return CGRectMake(x + w - s.width, y + (h - s.height) / 2, s.width, s.height);
        case UIViewContentModeTopLeft:
            return CGRectMake(x, y, s.width, s.height);
        case UIViewContentModeTopRight:
            return CGRectMake(x + w - s.width, y, s.width, s.height);
        case UIViewContentModeBottomLeft:
            return CGRectMake(x, y + h - s.height, s.width, s.height);
        case UIViewContentModeBottomRight:
            return CGRectMake(x + w - s.width, y + h - s.height, s.width, s.height);
        default:
            return b;  // scale to fill, redraw
    }
}

int contentModeForGravity(const std::string& g) {
    if (g == "resizeAspect") return UIViewContentModeScaleAspectFit;
    if (g == "resizeAspectFill") return UIViewContentModeScaleAspectFill;
    if (g == "center") return UIViewContentModeCenter;
    if (g == "top") return UIViewContentModeTop;
    if (g == "bottom") return UIViewContentModeBottom;
    if (g == "left") return UIViewContentModeLeft;
    if (g == "right") return UIViewContentModeRight;
    if (g == "topLeft") return UIViewContentModeTopLeft;
    if (g == "topRight") return UIViewContentModeTopRight;
    if (g == "bottomLeft") return UIViewContentModeBottomLeft;
    if (g == "bottomRight") return UIViewContentModeBottomRight;
    // Any string not listed above maps to scale to fill.
    return UIViewContentModeScaleToFill;
}

void drawUIImageInBounds(cairo_t* cr, const UIImage& image, CGRect bounds, int mode,
                         const std::optional<UIColor>& tint) {
    // A stretchable image fills its view whatever the mode.
    if (image.capInsets() != UIEdgeInsetsZero) mode = UIViewContentModeScaleToFill;
    drawUIImage(cr, image, contentModeRect(mode, bounds, image.size()), tint);
}

void drawBarBackground(cairo_t* cr, CGRect b, const std::shared_ptr<UIImage>& background, bool hasBackgroundImage,
                       const std::optional<UIColor>& barTint, bool dark, bool hairline) {
    if (hasBackgroundImage) {
        // With the background-image flag set but no image for the state, nothing is painted under
        // the hairline.
        if (background) drawUIImage(cr, *background, b, std::nullopt);
    } else {
        // Without a bar tint, the ground is near-black for the dark style and near-white
        // otherwise.
        setCairoColor(cr, barTint.value_or(dark ? UIColor::colorWithWhite(0.1, 1) : UIColor::colorWithWhite(0.97, 1)));
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    if (hairline) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        // The hairline is 0.5 points high in 30% black, lying inside the bottom edge of b.
        cairo_rectangle(cr, b.origin.x, CGRectGetMaxY(b) - 0.5, b.size.width, 0.5);
        cairo_fill(cr);
    }
}

}  // namespace detail

#include "ViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <cairo.h>

#include "CairoDrawing.h"
#include "UIKit/CALayer.h"
#include "UIKit/CGContext.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

namespace {

// ---- the view's own drawing ------------------------------------------------

// What the view draws through its drawRect, clipped to the bounds shown, as
// a backing store of the bounds' size would be (unless the view draws past
// them). While the bounds' size animates, the content drawn for the model
// bounds is fitted to the bounds shown by the content mode, as a backing
// store is stretched.
void drawOwnContent(cairo_t* cr, UIView& view, CGRect shown) {
    CGRect b = view.bounds();
    if (b.size.width <= 0 || b.size.height <= 0 || shown.size.width <= 0 || shown.size.height <= 0) return;
    cairo_save(cr);
    if (view.clipsOwnDrawing()) {
        cairo_rectangle(cr, shown.origin.x, shown.origin.y, shown.size.width, shown.size.height);
        cairo_clip(cr);
    }
    if (shown.size != b.size) {
        CGRect target = detail::contentModeRect(
            view.contentMode(), CGRectMake(b.origin.x, b.origin.y, shown.size.width, shown.size.height), b.size);
        cairo_translate(cr, target.origin.x, target.origin.y);
        cairo_scale(cr, target.size.width / b.size.width, target.size.height / b.size.height);
        cairo_translate(cr, -b.origin.x, -b.origin.y);
    }
    auto context = std::make_shared<CGContext>(cr);
    UIGraphicsPushContext(context);
    view.drawRect(b);
    UIGraphicsPopContext();
    // A context the view kept draws nothing once its drawing is over.
    context->detach();
    cairo_restore(cr);
    view.layer()->displayIfNeeded();
}

// Set while a render draws something that a running animation moves; a
// render inside another (a snapshot taken while drawing) adds to the outer one.
thread_local bool tDrewAnimation = false;
thread_local int tRenderDepth = 0;

// The layer as it shows at this moment on the clock: its presentation while
// animations run, else itself.
const CALayer& shownLayer(const CALayer& model, std::shared_ptr<CALayer>& keep) {
    if (!model.hasAnimations()) return model;
    keep = model.presentationLayer();
    return *keep;
}

// ---- the layer tree -------------------------------------------------------

void drawShadow(cairo_t* cr, const CALayer& layer) {
    UIColor colour = layer.shadowColor();
    double total = std::clamp(static_cast<double>(layer.shadowOpacity()) * colour.alpha(), 0.0, 1.0);
    if (total <= 0) return;
    const auto& path = layer.shadowPath();
    const bool fromPath = path && !path->isEmpty();
    const CGRect cast = fromPath ? path->boundingBox() : layer.bounds();
    const double corner = fromPath ? 0.0 : static_cast<double>(layer.cornerRadius());
    CGRect shape = CGRectOffset(cast, layer.shadowOffset().width, layer.shadowOffset().height);
    double blur = std::max(0.0, static_cast<double>(layer.shadowRadius()));
    // Cairo has no blur: stacked outlines from blur outside to blur inside
    // the shape fade the edge over the blur's width.
    int steps = blur > 0 ? std::clamp(static_cast<int>(std::ceil(blur)), 2, 12) : 1;
    double each = 1 - std::pow(1 - total, 1.0 / steps);
    for (int i = 0; i < steps; ++i) {
        double grow = steps == 1 ? 0 : blur - 2 * blur * (i + 0.5) / steps;
        CGRect r = CGRectMake(shape.origin.x - grow, shape.origin.y - grow, shape.size.width + 2 * grow,
                              shape.size.height + 2 * grow);
        if (r.size.width <= 0 || r.size.height <= 0) continue;
        detail::roundedRectPath(cr, r, std::max(0.0, corner + grow));
        cairo_set_source_rgba(cr, colour.red(), colour.green(), colour.blue(), each);
        cairo_fill(cr);
    }
}

// Background filters (the blurred bar) cannot be drawn live here: the layer
// shows their tint instead, the veil that the colour matrix lays over what is
// behind (output = c * input + t, so a colour t / (1 - c) at alpha 1 - c).
std::optional<UIColor> filterTint(const CALayer& layer) {
    for (const auto& f : layer.backgroundFilters()) {
        if (!f || f->type() != "colorMatrix") continue;
        auto v = f->valueForKey("inputColorMatrix");
        const auto* m = v ? std::get_if<std::vector<float>>(&*v) : nullptr;
        if (!m || m->size() < 20) continue;
        const auto& k = *m;
        double alpha = std::clamp(1.0 - (k[0] + k[6] + k[12]) / 3.0, 0.0, 1.0);
        if (alpha < 0.001) continue;
        auto channel = [alpha](double offset) { return std::clamp(offset / alpha, 0.0, 1.0); };
        return UIColor(channel(k[4]), channel(k[9]), channel(k[14]), alpha);
    }
    return std::nullopt;
}

// The layer's own coordinates inside its superlayer's: position, transform
// (a 3D one by its affine part: a door open flat shows flat), anchor point.
void placeLayer(cairo_matrix_t& into, const CALayer& layer) {
    CGRect b = layer.bounds();
    CGPoint a = layer.anchorPoint(), p = layer.position();
    CGAffineTransform t = layer.affineTransform();
    cairo_matrix_translate(&into, p.x, p.y);
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_matrix_multiply(&into, &m, &into);
    cairo_matrix_translate(&into, -(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));
}

// The box that rect takes once carried through m (its four corners).
CGRect boxThrough(const cairo_matrix_t& m, CGRect rect) {
    const double x1 = rect.origin.x, y1 = rect.origin.y, x2 = x1 + rect.size.width, y2 = y1 + rect.size.height;
    double xs[] = {x1, x2, x1, x2}, ys[] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
    const auto [left, right] = std::minmax_element(xs, xs + 4);
    const auto [top, bottom] = std::minmax_element(ys, ys + 4);
    return CGRectMake(*left, *top, *right - *left, *bottom - *top);
}

// Whether the layer shows at all: not hidden, not transparent, not collapsed to a line.
bool layerShows(const CALayer& model, const CALayer& layer) {
    if (model.isHidden()) return false;
    UIView* view = model.delegate();
    if (layer.opacity() * (view ? view->displayOpacity() : 1) <= 0) return false;
    CGAffineTransform t = layer.affineTransform();
    return std::abs(t.a * t.d - t.b * t.c) >= 1e-12;
}

// What the layer itself may paint, in its coordinates: bounds, contents and shadow.
CGRect layerReach(const CALayer& layer) {
    CGRect reach = layer.bounds();
    if (layer.contents())
        reach = CGRectUnion(reach, detail::contentModeRect(detail::contentModeForGravity(layer.contentsGravity()),
                                                           reach, layer.contents()->size()));
    if (layer.shadowOpacity() > 0) {
        const double grow = std::abs(layer.shadowRadius()) +
                            std::max(std::abs(layer.shadowOffset().width), std::abs(layer.shadowOffset().height));
        const CGRect cast =
            layer.shadowPath() && !layer.shadowPath()->isEmpty() ? layer.shadowPath()->boundingBox() : layer.bounds();
        reach = CGRectUnion(reach, CGRectInset(cast, -grow, -grow));
    }
    return CGRectInset(reach, -1, -1);
}

// What the layer and its sublayers may paint, in its coordinates.
CGRect subtreeReach(const CALayer& model, const CALayer& layer) {
    CGRect reach = layerReach(layer);
    if (layer.masksToBounds()) return reach;
    for (const auto& sub : model.sublayers()) {
        std::shared_ptr<CALayer> presentation;
        const CALayer& shown = shownLayer(*sub, presentation);
        if (!layerShows(*sub, shown)) continue;
        cairo_matrix_t m;
        cairo_matrix_init_identity(&m);
        placeLayer(m, shown);
        reach = CGRectUnion(reach, boxThrough(m, subtreeReach(*sub, shown)));
    }
    return reach;
}

// Narrows the clip to whole device pixels around rect (user space): a group
// pushed next is no larger than what may be painted into it.
void clipToPixelsAround(cairo_t* cr, CGRect rect) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const CGRect box = boxThrough(m, rect);
    const double left = std::floor(box.origin.x), right = std::ceil(box.origin.x + box.size.width);
    const double top = std::floor(box.origin.y), bottom = std::ceil(box.origin.y + box.size.height);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

// Whether rect (user space) can touch the clip.
bool meetsClip(cairo_t* cr, CGRect rect) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return rect.origin.x < x2 && rect.origin.y < y2 && rect.origin.x + rect.size.width > x1 &&
           rect.origin.y + rect.size.height > y1;
}

// Whether the layer, placed by parent (its superlayer's coordinates to device
// pixels), paints over all of the device rectangle (opaque, square, still,
// axis-aligned): what lies below it cannot show there.
bool coversDeviceRect(cairo_matrix_t m, const CALayer& layer, double x1, double y1, double x2, double y2) {
    if (layer.isHidden() || layer.hasAnimations() || layer.opacity() < 1 || layer.cornerRadius() > 0) return false;
    if (layer.delegate() && layer.delegate()->displayOpacity() < 1) return false;
    const auto& background = layer.backgroundColor();
    if (!background || background->alpha() < 1) return false;
    placeLayer(m, layer);
    if (m.xy != 0 || m.yx != 0) return false;
    const CGRect b = layer.bounds();
    double l = b.origin.x, t = b.origin.y, r = b.origin.x + b.size.width, d = b.origin.y + b.size.height;
    cairo_matrix_transform_point(&m, &l, &t);
    cairo_matrix_transform_point(&m, &r, &d);
    return std::min(l, r) <= std::min(x1, x2) && std::min(t, d) <= std::min(y1, y2) &&
           std::max(l, r) >= std::max(x1, x2) && std::max(t, d) >= std::max(y1, y2);
}

// Whether the layer, drawn next, paints over all of the part being drawn.
bool coversClip(cairo_t* cr, const CALayer& layer) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    return coversDeviceRect(m, layer, x1, y1, x2, y2);
}

// Whether the layer, drawn next, paints over all of the bitmap drawn into.
bool coversTarget(cairo_t* cr, const CALayer& layer) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return coversDeviceRect(m, layer, 0, 0, cairo_image_surface_get_width(target),
                            cairo_image_surface_get_height(target));
}

// Marks of layers that a redraw leaves out (they show nothing there).
void dropMarks(CALayer& layer) {
    layer.displayIfNeeded();
    for (const auto& sub : layer.sublayers()) dropMarks(*sub);
}

void drawLayer(cairo_t* cr, CALayer& model) {
    if (model.isHidden()) return;
    if (model.hasRunningAnimations()) tDrewAnimation = true;
    std::shared_ptr<CALayer> presentation;
    const CALayer& layer = shownLayer(model, presentation);
    UIView* view = model.delegate();
    double opacity = layer.opacity() * (view ? view->displayOpacity() : 1);
    if (!layerShows(model, layer)) return;
    CGRect b = layer.bounds();

    cairo_save(cr);
    cairo_matrix_t place;
    cairo_get_matrix(cr, &place);
    placeLayer(place, layer);
    cairo_set_matrix(cr, &place);
    // Outside the part redrawn: neither the layer nor what it clips shows.
    const bool seen = meetsClip(cr, layerReach(layer));
    if (!seen && layer.masksToBounds()) {
        dropMarks(model);
        cairo_restore(cr);
        return;
    }
    std::vector<CALayer*> order;
    for (const auto& sub : model.sublayers()) order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const CALayer* x, const CALayer* y) { return x->zPosition() < y->zPosition(); });
    // A sublayer that covers everything here hides the layer's own drawing
    // and the sublayers under it (a screen presented over another, a video
    // over its black background).
    std::optional<std::size_t> cover;
    for (std::size_t i = order.size(); i-- > 0 && !cover;)
        if (coversClip(cr, *order[i])) cover = i;
    const bool own = seen && !cover;

    bool group = opacity < 1;
    if (group) {
        // A group is as large as the clip: a dimmed button would otherwise
        // take a surface of the whole part redrawn. The margin leaves room
        // for glyphs that stand a little past their label.
        clipToPixelsAround(cr, CGRectInset(subtreeReach(model, layer), -4, -4));
        cairo_push_group(cr);
    }

    bool clips = layer.masksToBounds();
    double radius = layer.cornerRadius();

    if (!clips && own) drawShadow(cr, layer);
    if (!own) {
        // Only its sublayers may show here.
    } else if (auto tint = filterTint(layer)) {
        detail::roundedRectPath(cr, b, radius);
        detail::setCairoColor(cr, *tint);
        cairo_fill(cr);
    }
    if (own && detail::visibleColor(layer.backgroundColor())) {
        detail::roundedRectPath(cr, b, radius);
        detail::setCairoColor(cr, *layer.backgroundColor());
        cairo_fill(cr);
    }

    cairo_save(cr);
    if (clips) {
        detail::roundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    if (own && layer.contents()) {
        detail::drawUIImage(cr, *layer.contents(),
                            detail::contentModeRect(detail::contentModeForGravity(layer.contentsGravity()), b,
                                                    layer.contents()->size()),
                            std::nullopt);
    }
    if (view && own) drawOwnContent(cr, *view, b);
    model.displayIfNeeded();

    // Marks under a layer that covers the whole bitmap are never looked for
    // (a screen presented over the others): they are left, not walked.
    const bool coverHidesAll = cover && coversTarget(cr, *order[*cover]);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i >= cover.value_or(0))
            drawLayer(cr, *order[i]);
        else if (!coverHidesAll)
            dropMarks(*order[i]);
    }
    cairo_restore(cr);

    if (seen && layer.borderWidth() > 0 && layer.borderColor().alpha() > 0) {
        double w = layer.borderWidth();
        detail::roundedRectPath(cr, CGRectInset(b, w / 2, w / 2), std::max(0.0, radius - w / 2));
        detail::setCairoColor(cr, layer.borderColor());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_restore(cr);
}

CGFloat resolveScale(CGFloat scale) {
    if (scale > 0) return scale;
    CGFloat s = UIScreen::mainScreen()->scale();
    return s > 0 ? s : 1;
}

}  // namespace

namespace {

// Bitmap pixels from the view's bounds coordinates: the view itself with its
// own placement (as shown now) undone, so its bounds land at the origin.
cairo_matrix_t rootMatrix(UIView& view, CGRect rect, CGFloat scale) {
    CALayer& model = *view.layer();
    std::shared_ptr<CALayer> presentation;
    const CALayer& layer = shownLayer(model, presentation);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, scale, scale);
    cairo_matrix_translate(&m, -rect.origin.x, -rect.origin.y);
    CGRect b = layer.bounds();
    CGPoint a = layer.anchorPoint(), p = layer.position();
    CGAffineTransform t = layer.affineTransform();
    cairo_matrix_translate(&m, b.origin.x + a.x * b.size.width, b.origin.y + a.y * b.size.height);
    if (std::abs(t.a * t.d - t.b * t.c) > 1e-12) {
        CGAffineTransform inv = CGAffineTransformInvert(t);
        cairo_matrix_t i{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
        cairo_matrix_multiply(&m, &i, &m);
    }
    cairo_matrix_translate(&m, -p.x, -p.y);
    return m;
}

// Gathers into boxes the pixels of the shown layers marked with setNeedsDisplay
// since their last drawing; marks left on layers outside the bitmap are dropped.
void collectMarked(CALayer& model, const cairo_matrix_t& parent, int width, int height, std::vector<CGRect>& boxes) {
    std::shared_ptr<CALayer> presentation;
    const CALayer& layer = shownLayer(model, presentation);
    if (!layerShows(model, layer)) return;
    cairo_matrix_t m = parent;
    placeLayer(m, layer);
    if (model.needsDisplay()) {
        CGRect r = layerReach(layer);
        // A part marked is redrawn alone (a movie's picture without its black bars).
        if (const auto& part = model.needsDisplayPart()) r = CGRectIntersection(r, CGRectInset(*part, -1, -1));
        const CGRect own = CGRectIsNull(r) ? CGRectNull : boxThrough(m, r);
        if (CGRectIsNull(own) || CGRectGetMaxX(own) <= 0 || CGRectGetMaxY(own) <= 0 || own.origin.x >= width ||
            own.origin.y >= height) {
            model.displayIfNeeded();
        } else {
            boxes.push_back(own);
        }
    }
    // Marks under a sublayer that covers the whole bitmap (a screen presented
    // over the others) cannot show: that part of the tree is not walked.
    const auto& subs = model.sublayers();
    std::size_t first = 0;
    for (std::size_t i = subs.size(); i-- > 0;)
        if (coversDeviceRect(m, *subs[i], 0, 0, width, height)) {
            first = i;
            break;
        }
    for (std::size_t i = first; i < subs.size(); ++i) collectMarked(*subs[i], m, width, height, boxes);
}

// Whole pixels of a box within the bitmap; nothing when it misses it.
std::optional<CGRect> pixelsOf(CGRect box, int width, int height) {
    const double x1 = std::max(0.0, std::floor(box.origin.x)), y1 = std::max(0.0, std::floor(box.origin.y));
    const double x2 = std::min<double>(width, std::ceil(CGRectGetMaxX(box)));
    const double y2 = std::min<double>(height, std::ceil(CGRectGetMaxY(box)));
    if (x2 <= x1 || y2 <= y1) return std::nullopt;
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

// The box around every part (there is at least one).
CGRect unionOf(const std::vector<CGRect>& parts) {
    CGRect all = parts.front();
    for (const auto& p : parts) all = CGRectUnion(all, p);
    return all;
}

}  // namespace

bool ViewRenderer::renderViewInto(UIView& view, CGRect rect, CGFloat scale, unsigned char* data, int width, int height,
                                  int stride, bool layoutFirst, std::optional<CGRect> region) {
    if (!data || width <= 0 || height <= 0) return false;
    if (layoutFirst) {
        UIView::layoutPendingViews();
        view.layoutIfNeeded();
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    if (region) {
        cairo_rectangle(cr, region->origin.x, region->origin.y, region->size.width, region->size.height);
        cairo_clip(cr);
    }
    scale = resolveScale(scale);
    const cairo_matrix_t root = rootMatrix(view, rect, scale);
    cairo_set_matrix(cr, &root);
    // An opaque view paints every pixel itself: nothing to clear under it.
    if (!coversClip(cr, *view.layer())) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    bool outerDrewAnimation = tRenderDepth > 0 && tDrewAnimation;
    tDrewAnimation = false;
    ++tRenderDepth;
    drawLayer(cr, *view.layer());
    --tRenderDepth;
    tDrewAnimation = tDrewAnimation || outerDrewAnimation;
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok;
}

std::vector<CGRect> ViewRenderer::markedRects(UIView& view, CGRect rect, CGFloat scale, int width, int height) {
    std::vector<CGRect> parts;
    if (width <= 0 || height <= 0) return parts;
    std::vector<CGRect> boxes;
    collectMarked(*view.layer(), rootMatrix(view, rect, resolveScale(scale)), width, height, boxes);
    for (const auto& box : boxes)
        if (auto r = pixelsOf(box, width, height)) parts.push_back(*r);
    // Parts that touch or nearly do are drawn as one; past a few, all are.
    constexpr double kNear = 16;
    constexpr std::size_t kMostParts = 4;
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < parts.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < parts.size() && !merged; ++j)
                if (CGRectIntersectsRect(CGRectInset(parts[i], -kNear, -kNear), parts[j])) {
                    parts[i] = CGRectUnion(parts[i], parts[j]);
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    if (parts.size() > kMostParts) parts.assign(1, unionOf(parts));
    return parts;
}

std::optional<CGRect> ViewRenderer::markedRect(UIView& view, CGRect rect, CGFloat scale, int width, int height) {
    const auto parts = markedRects(view, rect, scale, width, height);
    if (parts.empty()) return std::nullopt;
    return unionOf(parts);
}

CGImageRef ViewRenderer::renderViewRect(UIView& view, CGRect rect, CGFloat scale, bool layoutFirst) {
    rect = CGRectStandardize(rect);
    scale = resolveScale(scale);
    int w = static_cast<int>(std::ceil(rect.size.width * scale - 1e-6));
    int h = static_cast<int>(std::ceil(rect.size.height * scale - 1e-6));
    if (w <= 0 || h <= 0) return nullptr;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
    if (!renderViewInto(view, rect, scale, buffer.data(), w, h, stride, layoutFirst)) return nullptr;
    return imageFromARGB32(buffer.data(), w, h, stride);
}

CGImageRef ViewRenderer::imageFromARGB32(const unsigned char* data, int w, int h, int stride) {
    if (!data || w <= 0 || h <= 0) return nullptr;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = row[x];
            std::uint8_t* o =
                &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            o[0] = static_cast<std::uint8_t>(v >> 16);
            o[1] = static_cast<std::uint8_t>(v >> 8);
            o[2] = static_cast<std::uint8_t>(v);
            o[3] = static_cast<std::uint8_t>(v >> 24);
        }
    }
    return std::make_shared<CGImage>(static_cast<std::size_t>(w), static_cast<std::size_t>(h), 32,
                                     static_cast<std::size_t>(w) * 4, kCGImageAlphaPremultipliedLast, std::move(rgba));
}

CGImageRef ViewRenderer::renderView(UIView& view, CGFloat scale, bool layoutFirst) {
    return renderViewRect(view, view.bounds(), scale, layoutFirst);
}

bool ViewRenderer::lastRenderAnimated() { return tDrewAnimation; }

void ViewRenderer::clearCaches() { detail::clearCairoSurfaceCache(); }

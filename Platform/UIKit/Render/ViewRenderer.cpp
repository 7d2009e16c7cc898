#include "ViewRenderer.h"

#include <algorithm>
#include <cmath>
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

void drawLayer(cairo_t* cr, CALayer& model) {
    if (model.isHidden()) return;
    if (model.hasRunningAnimations()) tDrewAnimation = true;
    std::shared_ptr<CALayer> presentation;
    const CALayer& layer = shownLayer(model, presentation);
    UIView* view = model.delegate();
    double opacity = layer.opacity() * (view ? view->displayOpacity() : 1);
    if (opacity <= 0) return;
    CGRect b = layer.bounds();
    CGPoint a = layer.anchorPoint(), p = layer.position();
    // A 3D transform is drawn by its affine part (a door open flat shows flat).
    CGAffineTransform t = layer.affineTransform();
    if (std::abs(t.a * t.d - t.b * t.c) < 1e-12) return;  // collapsed to a line: nothing to see

    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr, &m);
    cairo_translate(cr, -(b.origin.x + a.x * b.size.width), -(b.origin.y + a.y * b.size.height));

    bool group = opacity < 1;
    if (group) cairo_push_group(cr);

    bool clips = layer.masksToBounds();
    double radius = layer.cornerRadius();

    if (!clips) drawShadow(cr, layer);
    if (auto tint = filterTint(layer)) {
        detail::roundedRectPath(cr, b, radius);
        detail::setCairoColor(cr, *tint);
        cairo_fill(cr);
    }
    if (detail::visibleColor(layer.backgroundColor())) {
        detail::roundedRectPath(cr, b, radius);
        detail::setCairoColor(cr, *layer.backgroundColor());
        cairo_fill(cr);
    }

    cairo_save(cr);
    if (clips) {
        detail::roundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    if (layer.contents()) {
        detail::drawUIImage(cr, *layer.contents(),
                            detail::contentModeRect(detail::contentModeForGravity(layer.contentsGravity()), b,
                                                    layer.contents()->size()),
                            std::nullopt);
    }
    if (view) drawOwnContent(cr, *view, b);

    std::vector<CALayer*> order;
    for (const auto& sub : model.sublayers()) order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const CALayer* x, const CALayer* y) { return x->zPosition() < y->zPosition(); });
    for (CALayer* sub : order) drawLayer(cr, *sub);
    cairo_restore(cr);

    if (layer.borderWidth() > 0 && layer.borderColor().alpha() > 0) {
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

bool ViewRenderer::renderViewInto(UIView& view, CGRect rect, CGFloat scale, unsigned char* data, int width, int height,
                                  int stride, bool layoutFirst) {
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
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    scale = resolveScale(scale);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -rect.origin.x, -rect.origin.y);
    // The view itself: undo its own placement (as shown now) so its bounds
    // land at the origin.
    bool outerDrewAnimation = tRenderDepth > 0 && tDrewAnimation;
    tDrewAnimation = false;
    CALayer& model = *view.layer();
    std::shared_ptr<CALayer> presentation;
    const CALayer& layer = shownLayer(model, presentation);
    CGRect b = layer.bounds();
    CGPoint a = layer.anchorPoint(), p = layer.position();
    CGAffineTransform t = layer.affineTransform();
    cairo_translate(cr, b.origin.x + a.x * b.size.width, b.origin.y + a.y * b.size.height);
    if (std::abs(t.a * t.d - t.b * t.c) > 1e-12) {
        CGAffineTransform inv = CGAffineTransformInvert(t);
        cairo_matrix_t m{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -p.x, -p.y);
    ++tRenderDepth;
    drawLayer(cr, model);
    --tRenderDepth;
    tDrewAnimation = tDrewAnimation || outerDrewAnimation;
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok;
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

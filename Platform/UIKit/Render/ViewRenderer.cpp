#include "ViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <variant>
#include <vector>

#include <cairo.h>

#include "CairoDrawing.h"
#include "TextPainter.h"
#include "UIKit/CALayer.h"
#include "UIKit/CGContext.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISlider.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIView.h"

namespace {

using namespace detail;

// ---- per-class content ----------------------------------------------------

void drawLabel(cairo_t* cr, const UILabel& label) {
    CGRect b = label.bounds();
    std::string text;
    detail::TextStyle style;
    style.font = label.font();
    style.color = label.currentTextColor();
    style.alignment = label.textAlignment();
    style.shadowColor = label.shadowColor();
    style.shadowOffset = label.shadowOffset();
    if (label.attributedText() && !label.text()) {
        const auto& at = *label.attributedText();
        text = at.string();
        if (at.attributes().font) style.font = *at.attributes().font;
        if (at.attributes().foregroundColor) style.color = *at.attributes().foregroundColor;
        if (at.attributes().shadow && at.attributes().shadow->shadowColor) {
            style.shadowColor = at.attributes().shadow->shadowColor;
            style.shadowOffset = at.attributes().shadow->shadowOffset;
        }
    } else {
        text = label.textOrEmpty();
    }
    if (text.empty()) return;
    if (label.adjustsFontSizeToFitWidth() && label.numberOfLines() == 1) {
        double w = TextLayout::widthOfLine(text, style.font);
        if (w > b.size.width && w > 0) {
            double k = std::max(label.minimumScaleFactor(), b.size.width / w);
            style.font = style.font.fontWithSize(style.font.pointSize() * k);
        }
    }
    if (!label.isEnabled()) style.color = style.color.colorWithAlphaComponent(style.color.alpha() * 0.44);
    auto lines = detail::linesForBox(text, style.font, b.size, label.numberOfLines(), label.lineBreakMode());
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    detail::drawLines(cr, lines, b, style);
    cairo_restore(cr);
}

void drawTextField(cairo_t* cr, UITextField& field) {
    CGRect b = field.bounds();
    switch (field.borderStyle()) {
        case UITextBorderStyleRoundedRect:
            if (!visibleColor(field.backgroundColor())) {
                roundedRectPath(cr, b, 5);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill(cr);
            }
            roundedRectPath(cr, CGRectInset(b, 0.25, 0.25), 5);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
            break;
        case UITextBorderStyleLine:
        case UITextBorderStyleBezel:
            cairo_rectangle(cr, b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
            if (field.borderStyle() == UITextBorderStyleLine)
                cairo_set_source_rgb(cr, 0, 0, 0);
            else
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        default:
            break;
    }
    double inset = field.borderStyle() == UITextBorderStyleNone ? 0 : 7;
    CGRect box = CGRectInset(b, inset, 0);
    if (box.size.width <= 0) return;
    detail::TextStyle style;
    style.font = field.font();
    style.alignment = static_cast<NSTextAlignment>(field.textAlignment());
    std::string text = field.text();
    if (field.isSecureTextEntry()) {
        std::string dots;
        for (std::size_t i = 0, n = TextLayout::decodeUTF8(text).size(); i < n; ++i) dots += "\xE2\x80\xA2";
        text = dots;
    }
    style.color = field.textColor();
    if (text.empty()) {
        if (field.attributedPlaceholder()) {
            text = field.attributedPlaceholder()->string();
            const auto& a = field.attributedPlaceholder()->attributes();
            style.color = a.foregroundColor.value_or(UIColor::colorWithWhite(0.7, 1));
            if (a.font) style.font = *a.font;
        } else if (field.placeholder()) {
            text = *field.placeholder();
            style.color = UIColor::colorWithWhite(0.7, 1);
        }
    }
    cairo_save(cr);
    cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
    cairo_clip(cr);
    if (!text.empty()) {
        NSLineBreakMode mode = field.isEditing() ? NSLineBreakByClipping : NSLineBreakByTruncatingTail;
        detail::drawLines(cr, {detail::truncateLine(text, style.font, box.size.width, mode)}, box, style);
    }
    if (field.isEditing()) {
        // The caret after the typed text.
        double w = field.text().empty() ? 0 : TextLayout::widthOfLine(text, style.font);
        double x = box.origin.x + std::min(w, box.size.width - 2);
        if (style.alignment == NSTextAlignmentCenter) x = box.origin.x + (box.size.width + w) / 2;
        if (style.alignment == NSTextAlignmentRight) x = CGRectGetMaxX(box) - 2;
        double h = style.font.lineHeight();
        setCairoColor(cr, field.tintColor());
        cairo_rectangle(cr, x, b.origin.y + (b.size.height - h) / 2, 2, h);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void drawTextView(cairo_t* cr, const UITextView& view) {
    if (view.text().empty()) return;
    CGRect b = view.bounds();
    UIEdgeInsets in = view.textContainerInset();
    const double padding = 5;  // the line fragment's padding
    double width = std::max(0.0, b.size.width - in.left - in.right - 2 * padding);
    detail::TextStyle style;
    style.font = view.font();
    style.color = view.textColor();
    style.alignment = static_cast<NSTextAlignment>(view.textAlignment());
    style.centreVertically = false;
    auto lines = TextLayout::lines(view.text(), style.font, width);
    // Text lives in content coordinates: it scrolls with the bounds' origin.
    detail::drawLines(cr, lines, CGRectMake(in.left + padding, in.top, width, 0), style);
}

void drawSlider(cairo_t* cr, UISlider& slider) {
    CGRect b = slider.bounds();
    unsigned state = slider.state();
    auto thumb = slider.thumbImageForState(state);
    CGSize thumbSize = thumb ? thumb->size() : CGSize{28, 28};
    double span = slider.maximumValue() - slider.minimumValue();
    double frac = span > 0 ? std::clamp((slider.value() - slider.minimumValue()) / span, 0.0, 1.0) : 0.0;
    double thumbX = b.origin.x + frac * (b.size.width - thumbSize.width);
    double centreX = thumbX + thumbSize.width / 2, midY = CGRectGetMidY(b);

    auto track = [&](const std::shared_ptr<UIImage>& image, CGRect r, UIColor colour) {
        if (image) {
            double h = image->size().height;
            drawUIImage(cr, *image, CGRectMake(r.origin.x, midY - h / 2, r.size.width, h), std::nullopt);
        } else if (r.size.width > 0) {
            roundedRectPath(cr, CGRectMake(r.origin.x, midY - 1, r.size.width, 2), 1);
            setCairoColor(cr, colour);
            cairo_fill(cr);
        }
    };
    track(slider.minimumTrackImageForState(state), CGRectMake(b.origin.x, 0, centreX - b.origin.x, 0),
          slider.minimumTrackTintColor().value_or(slider.tintColor()));
    track(slider.maximumTrackImageForState(state), CGRectMake(centreX, 0, CGRectGetMaxX(b) - centreX, 0),
          slider.maximumTrackTintColor().value_or(UIColor::colorWithWhite(0.72, 1)));
    CGRect t = CGRectMake(thumbX, midY - thumbSize.height / 2, thumbSize.width, thumbSize.height);
    if (thumb) {
        std::optional<UIColor> tint;
        if (thumb->renderingMode() == UIImageRenderingModeAlwaysTemplate)
            tint = slider.thumbTintColor().value_or(slider.tintColor());
        drawUIImage(cr, *thumb, t, tint);
    } else {
        cairo_arc(cr, CGRectGetMidX(t), CGRectGetMidY(t) + 1, thumbSize.width / 2, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
        cairo_fill(cr);
        cairo_arc(cr, CGRectGetMidX(t), CGRectGetMidY(t), thumbSize.width / 2 - 0.5, 0, 2 * std::numbers::pi);
        setCairoColor(cr, slider.thumbTintColor().value_or(UIColor::whiteColor()));
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    }
}

void drawActivityIndicator(cairo_t* cr, const UIActivityIndicatorView& v) {
    CGRect b = v.bounds();
    UIColor colour =
        v.color().value_or(v.activityIndicatorViewStyle() == UIActivityIndicatorViewStyleGray ? UIColor::grayColor()
                                                                                              : UIColor::whiteColor());
    double size = std::min(b.size.width, b.size.height);
    double cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size * 0.09);
    for (int i = 0; i < 12; ++i) {
        double angle = i * std::numbers::pi / 6;
        double inner = size * 0.22, outer = size * 0.46;
        cairo_move_to(cr, cx + inner * std::sin(angle), cy - inner * std::cos(angle));
        cairo_line_to(cr, cx + outer * std::sin(angle), cy - outer * std::cos(angle));
        setCairoColor(cr, colour.colorWithAlphaComponent(colour.alpha() * (1.0 - i * 0.065)));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawBar(cairo_t* cr, CGRect b, const std::shared_ptr<UIImage>& background, bool hasBackgroundImage,
             const std::optional<UIColor>& barTint, bool dark, bool hairline) {
    if (hasBackgroundImage) {
        if (background) drawUIImage(cr, *background, b, std::nullopt);
    } else {
        setCairoColor(cr, barTint.value_or(dark ? UIColor::colorWithWhite(0.1, 1) : UIColor::colorWithWhite(0.97, 1)));
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    if (hairline) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_rectangle(cr, b.origin.x, CGRectGetMaxY(b) - 0.5, b.size.width, 0.5);
        cairo_fill(cr);
    }
}

void drawCell(cairo_t* cr, UITableViewCell& cell) {
    CGRect b = cell.bounds();
    if ((cell.isSelected() || cell.isHighlighted()) && cell.selectionStyle() != UITableViewCellSelectionStyleNone &&
        !cell.selectedBackgroundView()) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    if (cell.accessoryView()) return;
    double x = CGRectGetMaxX(b) - 15, y = CGRectGetMidY(b);
    switch (cell.accessoryType()) {
        case UITableViewCellAccessoryDisclosureIndicator:
            cairo_move_to(cr, x - 8, y - 6.5);
            cairo_line_to(cr, x - 1.5, y);
            cairo_line_to(cr, x - 8, y + 6.5);
            cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            break;
        case UITableViewCellAccessoryCheckmark:
            cairo_move_to(cr, x - 14, y);
            cairo_line_to(cr, x - 9, y + 5);
            cairo_line_to(cr, x, y - 6);
            setCairoColor(cr, cell.tintColor());
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            break;
        default:
            break;
    }
}

// What a view of a known class draws above its background, below its subviews.
void drawViewContent(cairo_t* cr, UIView& view) {
    if (auto* label = dynamic_cast<UILabel*>(&view)) return drawLabel(cr, *label);
    if (auto* imageView = dynamic_cast<UIImageView*>(&view)) {
        auto image = imageView->currentImage();
        if (imageView->isAnimating() && !imageView->animationImages().empty())
            image = imageView->animationImages().front();
        if (!image) return;
        std::optional<UIColor> tint;
        if (image->renderingMode() == UIImageRenderingModeAlwaysTemplate) tint = imageView->tintColor();
        drawUIImageInBounds(cr, *image, imageView->bounds(), imageView->contentMode(), tint);
        // A custom button's image darkens while pressed and pales while disabled.
        auto* button = dynamic_cast<UIButton*>(imageView->superviewPtr());
        if (button && button->buttonType() == UIButtonTypeCustom && button->imageView().get() == imageView) {
            if (button->isHighlighted() && button->adjustsImageWhenHighlighted())
                drawUIImageInBounds(cr, *image, imageView->bounds(), imageView->contentMode(), UIColor(0, 0, 0, 0.33));
            else if (!button->isEnabled() && button->adjustsImageWhenDisabled())
                drawUIImageInBounds(cr, *image, imageView->bounds(), imageView->contentMode(), UIColor(1, 1, 1, 0.4));
        }
        return;
    }
    if (auto* button = dynamic_cast<UIButton*>(&view)) {
        // Its title and image are subviews; the background image lies under them.
        if (auto bg = button->currentBackgroundImage()) drawUIImage(cr, *bg, button->bounds(), std::nullopt);
        return;
    }
    if (auto* field = dynamic_cast<UITextField*>(&view)) return drawTextField(cr, *field);
    if (auto* textView = dynamic_cast<UITextView*>(&view)) return drawTextView(cr, *textView);
    if (auto* slider = dynamic_cast<UISlider*>(&view)) return drawSlider(cr, *slider);
    if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(&view)) return drawActivityIndicator(cr, *spinner);
    if (auto* bar = dynamic_cast<UINavigationBar*>(&view)) {
        bool hasImage = bar->hasBackgroundImageForBarMetrics(UIBarMetricsDefault);
        bool hairline = !bar->shadowImage() && !hasImage;
        return drawBar(cr, bar->bounds(), bar->backgroundImageForBarMetrics(UIBarMetricsDefault), hasImage,
                       bar->barTintColor(), bar->barStyle() != UIBarStyleDefault, hairline);
    }
    if (auto* toolbar = dynamic_cast<UIToolbar*>(&view))
        return drawBar(cr, toolbar->bounds(), nullptr, false, toolbar->barTintColor(), false, false);
    if (auto* cell = dynamic_cast<UITableViewCell*>(&view)) return drawCell(cr, *cell);
}

// What the view draws through its drawRect: clipped to its bounds, as a
// backing store of the bounds' size would be.
void drawOwnContent(cairo_t* cr, UIView& view) {
    CGRect b = view.bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    auto context = std::make_shared<CGContext>(cr);
    UIGraphicsPushContext(context);
    view.drawRect(b);
    UIGraphicsPopContext();
    // A context the view kept draws nothing once its drawing is over.
    context->detach();
    cairo_restore(cr);
    view.layer()->displayIfNeeded();
}

// ---- the layer tree -------------------------------------------------------

void drawShadow(cairo_t* cr, const CALayer& layer) {
    UIColor colour = layer.shadowColor();
    double total = std::clamp(static_cast<double>(layer.shadowOpacity()) * colour.alpha(), 0.0, 1.0);
    if (total <= 0) return;
    CGRect shape = CGRectOffset(layer.bounds(), layer.shadowOffset().width, layer.shadowOffset().height);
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
        roundedRectPath(cr, r, std::max(0.0, layer.cornerRadius() + grow));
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

void drawLayer(cairo_t* cr, CALayer& layer) {
    if (layer.isHidden() || layer.opacity() <= 0) return;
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

    UIView* view = layer.delegate();
    double opacity = layer.opacity();
    // A system button fades while pressed.
    if (auto* button = dynamic_cast<UIButton*>(view);
        button && button->buttonType() == UIButtonTypeSystem && button->isHighlighted())
        opacity *= 0.2;
    bool group = opacity < 1;
    if (group) cairo_push_group(cr);

    bool clips = layer.masksToBounds() || (view && dynamic_cast<UIScrollView*>(view));
    double radius = layer.cornerRadius();

    if (!clips) drawShadow(cr, layer);
    if (auto tint = filterTint(layer)) {
        roundedRectPath(cr, b, radius);
        setCairoColor(cr, *tint);
        cairo_fill(cr);
    }
    if (visibleColor(layer.backgroundColor())) {
        roundedRectPath(cr, b, radius);
        setCairoColor(cr, *layer.backgroundColor());
        cairo_fill(cr);
    }

    cairo_save(cr);
    if (clips) {
        roundedRectPath(cr, b, radius);
        cairo_clip(cr);
    }
    if (layer.contents()) {
        drawUIImage(cr, *layer.contents(),
                    contentModeRect(contentModeForGravity(layer.contentsGravity()), b, layer.contents()->size()),
                    std::nullopt);
    }
    if (view) {
        drawViewContent(cr, *view);
        drawOwnContent(cr, *view);
    }

    std::vector<CALayer*> order;
    for (const auto& sub : layer.sublayers()) order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const CALayer* x, const CALayer* y) { return x->zPosition() < y->zPosition(); });
    for (CALayer* sub : order) drawLayer(cr, *sub);
    cairo_restore(cr);

    if (layer.borderWidth() > 0 && layer.borderColor().alpha() > 0) {
        double w = layer.borderWidth();
        roundedRectPath(cr, CGRectInset(b, w / 2, w / 2), std::max(0.0, radius - w / 2));
        setCairoColor(cr, layer.borderColor());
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
    // The view itself: undo its own placement so its bounds land at the origin.
    CALayer& layer = *view.layer();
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
    drawLayer(cr, layer);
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

void ViewRenderer::clearCaches() { detail::clearCairoSurfaceCache(); }

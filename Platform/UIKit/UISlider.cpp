/*
 * Slider behaviour. The value setters keep the minimum no larger than the maximum and the value
 * between them, and repaint only when something changed. Tracking maps a touch's x across the
 * bounds' width to a value and sends value-changed. Drawing places the thumb by the value's
 * fraction of the range and draws a track on each side of it: an image from the per-state maps,
 * falling back to the Normal entry, or a tinted line.
 */
#include "UISlider.h"

#include <algorithm>

#include <numbers>
#include "Render/CairoDrawing.h"
#include "UITouch.h"

UISlider::UISlider(CGRect frame) : UIControl(frame) {}

// The animated flag is ignored. The upper bound is max(_min, _max), which keeps std::clamp's range
// valid. A value equal to the current one returns early without a repaint.
void UISlider::setValue(float v, bool) {
    const float value = std::clamp(v, _min, std::max(_min, _max));
    if (value == _value) return;
    _value = value;
    setNeedsDisplay();
}
void UISlider::setMinimumValue(float v) {
    // Raising the minimum above the maximum drags the maximum up with it. For example, with min 0,
    // max 1 and value 0.5, setMinimumValue(2) gives max 2, and the re-clamp moves the value to 2.
    _min = v;
    if (_max < _min) _max = _min;
    // Re-applies the current value so it is clamped into the new range.
    setValue(_value);
    setNeedsDisplay();
}
void UISlider::setMaximumValue(float v) {
    _max = v;
    // Mirror of setMinimumValue: a maximum below the minimum pulls the minimum down to it.
    if (_min > _max) _min = _max;
    setValue(_value);
    setNeedsDisplay();
}

// Falls back to the Normal-state image when the exact state has none, and returns null when
// neither is set.
std::shared_ptr<UIImage> UISlider::lookup(const std::map<unsigned, std::shared_ptr<UIImage>>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    it = m.find(UIControlStateNormal);
    return it == m.end() ? nullptr : it->second;
}

void UISlider::setMinimumTrackImage(std::shared_ptr<UIImage> image, unsigned s) { _minTrack[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::minimumTrackImageForState(unsigned s) const { return lookup(_minTrack, s); }
void UISlider::setMaximumTrackImage(std::shared_ptr<UIImage> image, unsigned s) { _maxTrack[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::maximumTrackImageForState(unsigned s) const { return lookup(_maxTrack, s); }
void UISlider::setThumbImage(std::shared_ptr<UIImage> image, unsigned s) { _thumb[s] = std::move(image); }
std::shared_ptr<UIImage> UISlider::thumbImageForState(unsigned s) const { return lookup(_thumb, s); }

// Maps x linearly over the bounds' width, clamped to the ends. For example, width 200, x 50 gives
// f 0.25; with range 0 to 10 the value becomes 2.5. A zero or negative width leaves the value
// alone.
void UISlider::trackTo(CGFloat x) {
    CGFloat w = bounds().size.width;
    if (w <= 0) return;
    float f = static_cast<float>(std::clamp(x / w, 0.0, 1.0));
    float old = _value;
    setValue(_min + (_max - _min) * f);
    // Value-changed fires here only in continuous mode and only when the value actually moved.
    if (_continuous && _value != old) sendActionsForControlEvents(UIControlEventValueChanged);
}

bool UISlider::beginTrackingWithTouch(UITouch& touch, UIEvent*) {
    trackTo(touch.locationInView(this).x);
    // Returning true keeps the control tracking, so continueTrackingWithTouch follows.
    return true;
}

bool UISlider::continueTrackingWithTouch(UITouch& touch, UIEvent*) {
    trackTo(touch.locationInView(this).x);
    return true;
}

void UISlider::endTrackingWithTouch(UITouch* touch, UIEvent*) {
    // With a null touch the value stays where tracking left it.
    if (touch) trackTo(touch->locationInView(this).x);
    // A non-continuous slider sends value-changed once at the end, even if the value did not
    // change.
    if (!_continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}

namespace {
void drawSlider(cairo_t* cr, UISlider& slider) {
    CGRect b = slider.bounds();
    unsigned state = slider.state();
    auto thumb = slider.thumbImageForState(state);
    // With no thumb image the drawn circle is 28 by 28 points.
    CGSize thumbSize = thumb ? thumb->size() : CGSize{28, 28};
    double span = slider.maximumValue() - slider.minimumValue();
    // An empty or inverted range puts the thumb at the left end.
    double frac = span > 0 ? std::clamp((slider.value() - slider.minimumValue()) / span, 0.0, 1.0) : 0.0;
    // The thumb travels over the width minus its own width so it stays inside the bounds. For
    // example, width 228 with a 28-point thumb at fraction 0.5 gives thumbX 100 and centreX 114.
    double thumbX = b.origin.x + frac * (b.size.width - thumbSize.width);
    double centreX = thumbX + thumbSize.width / 2, midY = CGRectGetMidY(b);

    // Only the x and width of r are used; each track is centred vertically on midY.
    auto track = [&](const std::shared_ptr<UIImage>& image, CGRect r, UIColor colour) {
        if (image) {
            double h = image->size().height;
            // An image keeps its own height and is stretched only across the width.
            detail::drawUIImage(cr, *image, CGRectMake(r.origin.x, midY - h / 2, r.size.width, h), std::nullopt);
        } else if (r.size.width > 0) {
            // Without an image the track is a 2-point line with rounded ends, skipped when it has
            // no width.
            detail::roundedRectPath(cr, CGRectMake(r.origin.x, midY - 1, r.size.width, 2), 1);
            detail::setCairoColor(cr, colour);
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
        // A thumb image is tinted only in template rendering mode.
        if (thumb->renderingMode() == UIImageRenderingModeAlwaysTemplate)
            tint = slider.thumbTintColor().value_or(slider.tintColor());
        detail::drawUIImage(cr, *thumb, t, tint);
    } else {
        // The default thumb first gets a faint shadow disc drawn one point lower.
        cairo_arc(cr, CGRectGetMidX(t), CGRectGetMidY(t) + 1, thumbSize.width / 2, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
        cairo_fill(cr);
        cairo_arc(cr, CGRectGetMidX(t), CGRectGetMidY(t), thumbSize.width / 2 - 0.5, 0, 2 * std::numbers::pi);
        detail::setCairoColor(cr, slider.thumbTintColor().value_or(UIColor::whiteColor()));
        // The path is kept after the fill so the hairline outline strokes the same circle.
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    }
}
}  // namespace

void UISlider::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) { drawSlider(cr, *this); });
}

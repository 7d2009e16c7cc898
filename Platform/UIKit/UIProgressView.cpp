/*
 * Draws a progress bar with Cairo: the whole bounds are filled with the track color, then a
 * left-aligned rectangle of width bounds × progress is filled with the fill color. Every setter
 * marks the view for redisplay.
 */
#include "UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "Render/CairoDrawing.h"

UIProgressView::UIProgressView(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::clearColor()); }

void UIProgressView::setProgress(float progress, bool) {
    // A value of 1.5 stores 1, so the fill never runs past the track.
    _progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    setNeedsDisplay();
}

void UIProgressView::setProgressTintColor(std::optional<UIColor> c) {
    _progressTint = std::move(c);
    setNeedsDisplay();
}

void UIProgressView::setTrackTintColor(std::optional<UIColor> c) {
    _trackTint = std::move(c);
    setNeedsDisplay();
}

void UIProgressView::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) {
        const CGRect b = bounds();
        // Unset tints fall back to a grey track and a blue fill.
        const UIColor track = _trackTint.value_or(UIColor::colorWithWhite(0.72, 1));
        const UIColor fill = _progressTint.value_or(UIColor::colorWithRed(0, 0.48, 1, 1));
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_set_source_rgba(cr, track.red(), track.green(), track.blue(), track.alpha());
        cairo_fill(cr);
        const double width = b.size.width * _progress;
        // At progress 0 only the track is drawn.
        if (width <= 0) return;
        cairo_rectangle(cr, b.origin.x, b.origin.y, width, b.size.height);
        cairo_set_source_rgba(cr, fill.red(), fill.green(), fill.blue(), fill.alpha());
        cairo_fill(cr);
    });
}

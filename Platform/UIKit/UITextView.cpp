/*
 * Sizes and draws a text view's wrapped text. Both sizing and drawing subtract the container
 * insets and a 5-point padding on each side before wrapping, so a size from sizeThatFits matches
 * the drawn layout.
 */
#include "UITextView.h"

#include <cmath>

#include "NSStringDrawing.h"
#include "Render/CairoDrawing.h"
#include "Render/TextPainter.h"

UITextView::UITextView(CGRect frame) : UIScrollView(frame) {}

CGSize UITextView::sizeThatFits(CGSize size) const {
    NSAttributes a;
    a.font = _font;
    // For a width of 200 with no side insets, the text wraps at 190, which is the width minus the
    // two 5-point paddings.
    double w = size.width - _inset.left - _inset.right - 10;
    CGRect r = boundingRectWithSize(_text, {w > 0 ? w : 0, 0}, NSStringDrawingUsesLineFragmentOrigin, a);
    // Keeps the proposed width; the height is rounded up and gets the top and bottom insets added.
    return {size.width, std::ceil(r.size.height) + _inset.top + _inset.bottom};
}

namespace {
void drawTextView(cairo_t* cr, const UITextView& view) {
    // Empty text draws nothing at all.
    if (view.text().empty()) return;
    CGRect b = view.bounds();
    UIEdgeInsets in = view.textContainerInset();
    const double padding = 5;  // the line fragment's padding
    double width = std::max(0.0, b.size.width - in.left - in.right - 2 * padding);
    detail::TextStyle style;
    style.font = view.font();
    style.color = view.textColor();
    style.alignment = static_cast<NSTextAlignment>(view.textAlignment());
    // Text starts at the top inset instead of being centred in the view.
    style.centreVertically = false;
    // Lines are broken to the inner width, and drawLines receives a box of zero height.
    auto lines = TextLayout::lines(view.text(), style.font, width);
    // Text lives in content coordinates: it scrolls with the bounds' origin.
    detail::drawLines(cr, lines, CGRectMake(in.left + padding, in.top, width, 0), style);
}
}  // namespace

void UITextView::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) { drawTextView(cr, *this); });
}

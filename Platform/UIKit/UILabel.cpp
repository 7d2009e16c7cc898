/*
 * Holds a label's text, attributed text and style, measures it with TextLayout and draws it
 * through the Cairo text helpers. setAttributedText copies the attributed string's text, font and
 * colour into the plain fields, so text() and font() follow it. setText drops any attributed text.
 * drawTextInRect builds one style from the fields, shrinks the font to fit a single line if asked,
 * and pales it when disabled.
 */
#include "UILabel.h"

#include <algorithm>
#include <cmath>

#include "Render/CairoDrawing.h"
#include "Render/TextPainter.h"

UILabel::UILabel(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setBackgroundColor(std::nullopt);
}

void UILabel::setText(std::optional<std::string> text) {
    // A clock's label is set many times a second to what it shows already.
    if (!_attributedText && _text == text) return;
    _text = std::move(text);
    _attributedText.reset();
    setNeedsDisplay();
}

void UILabel::setAttributedText(std::optional<NSAttributedString> text) {
    _attributedText = std::move(text);
    if (_attributedText) {
        _text = _attributedText->string();
        if (_attributedText->attributes().font) _font = *_attributedText->attributes().font;
        if (_attributedText->attributes().foregroundColor) _textColor = *_attributedText->attributes().foregroundColor;
    } else {
        _text.reset();
    }
}

void UILabel::setFont(const UIFont& f) {
    _font = f;
    setNeedsDisplay();
}

UIColor UILabel::currentTextColor() const {
    if (_highlighted && _highlightedTextColor) return *_highlightedTextColor;
    return _textColor;
}

std::vector<std::string> UILabel::displayedLines() const {
    if (!_text || _text->empty()) return {};
    // A single-line label passes width 0, as sizeThatFits does, and a negative line count is
    // passed as 0.
    double width = _numberOfLines == 1 ? 0 : bounds().size.width;
    return TextLayout::lines(*_text, _font, width, static_cast<int>(std::max(0L, _numberOfLines)), _lineBreakMode);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (!_text || _text->empty()) return CGSizeZero;
    double maxWidth = _numberOfLines == 1 ? 0 : size.width;
    auto lines =
        TextLayout::lines(*_text, _font, maxWidth, static_cast<int>(std::max(0L, _numberOfLines)), _lineBreakMode);
    double w = 0;
    for (auto& l : lines) w = std::max(w, TextLayout::widthOfLine(l, _font));
    double h = _font.lineHeight() * static_cast<double>(lines.size());
    return {std::ceil(w), std::ceil(h)};
}

CGSize UILabel::intrinsicContentSize() const {
    // A preferred width of zero or below is passed as 0.
    return sizeThatFits({_preferredMaxLayoutWidth > 0 ? _preferredMaxLayoutWidth : 0, 0});
}

void UILabel::drawRect(CGRect) { drawTextInRect(bounds()); }

void UILabel::drawTextInRect(CGRect b) {
    std::string text;
    detail::TextStyle style;
    style.font = _font;
    style.color = currentTextColor();
    style.alignment = _alignment;
    style.shadowColor = _shadowColor;
    style.shadowOffset = _shadowOffset;
    if (_attributedText && !_text) {
        const auto& at = *_attributedText;
        text = at.string();
        if (at.attributes().font) style.font = *at.attributes().font;
        if (at.attributes().foregroundColor) style.color = *at.attributes().foregroundColor;
        if (at.attributes().shadow && at.attributes().shadow->shadowColor) {
            style.shadowColor = at.attributes().shadow->shadowColor;
            style.shadowOffset = at.attributes().shadow->shadowOffset;
        }
    } else {
        text = textOrEmpty();
    }
    if (text.empty()) return;
    if (_adjustsFontSize && _numberOfLines == 1) {
        double w = TextLayout::widthOfLine(text, style.font);
        if (w > b.size.width && w > 0) {
            // Shrinks by the width ratio, never below the minimum factor: text 200 wide in a
            // 150-wide box at 17 pt gives 12.75 pt, or 13.6 pt with a 0.8 minimum, which can still
            // overflow.
            double k = std::max(_minimumScaleFactor, b.size.width / w);
            style.font = style.font.fontWithSize(style.font.pointSize() * k);
        }
    }
    // Disabled text keeps its colour at 44% of its alpha, so an alpha of 1 becomes 0.44.
    if (!_enabled) style.color = style.color.colorWithAlphaComponent(style.color.alpha() * 0.44);
    auto lines = detail::linesForBox(text, style.font, b.size, _numberOfLines, _lineBreakMode);
    detail::drawInCurrentContext([&](cairo_t* cr) { detail::drawLines(cr, lines, b, style); });
}

/*
 * Answers font metrics from fixed em ratios scaled by point size; whole-line widths set by tests
 * take precedence and are shared between threads under a mutex.
 */
#include "FixedFontMetrics.h"

#include "TextLayout.h"

void FixedFontMetrics::setTextWidth(const std::string& text, CGFloat points) {
    std::lock_guard lock(_mutex);
    _widths[text] = points;
}

// Reads only fields fixed at construction, so it takes no lock.
FontMetrics::LineMetrics FixedFontMetrics::lineMetrics(const UIFont& font) const {
    CGFloat s = font.pointSize();
    return {_ascender * s, _descender * s, _leading * s};
}

CGFloat FixedFontMetrics::widthOfText(std::string_view utf8, const UIFont& font) const {
    {
        std::lock_guard lock(_mutex);
        auto it = _widths.find(utf8);
        if (it != _widths.end()) return it->second;
    }
    // For example, "abc" at 10 pt with 0.5 em per character measures 3 × 0.5 × 10 = 15 points.
    return static_cast<CGFloat>(TextLayout::decodeUTF8(utf8).size()) * _charWidth * font.pointSize();
}

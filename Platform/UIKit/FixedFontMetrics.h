#pragma once
// Font metrics with fixed numbers, for tests: every character advances by
// characterWidth em, lines are ascender - descender + leading em high, and a
// whole line's text can be given an exact width in points.
#include <map>
#include <mutex>
#include <string>

#include "FontMetrics.h"

class FixedFontMetrics : public FontMetrics {
public:
    FixedFontMetrics(CGFloat characterWidthEm = 0.5, CGFloat ascenderEm = 0.8, CGFloat descenderEm = -0.2,
                     CGFloat leadingEm = 0)
        : _charWidth(characterWidthEm), _ascender(ascenderEm), _descender(descenderEm), _leading(leadingEm) {}

    // The width of exactly this line of text, whatever the font.
    void setTextWidth(const std::string& text, CGFloat points);

    LineMetrics lineMetrics(const UIFont& font) const override;
    CGFloat widthOfText(std::string_view utf8, const UIFont& font) const override;

private:
    CGFloat _charWidth, _ascender, _descender, _leading;
    mutable std::mutex _mutex;
    std::map<std::string, CGFloat, std::less<>> _widths;
};

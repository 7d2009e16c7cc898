/*
 * Measures and draws text that has one set of attributes. Measuring splits the text into lines and
 * sizes them from the font's line metrics. Drawing lays out the lines, turns the attributes into a
 * text style and paints through Cairo in the current graphics context. The attributed-string
 * overloads only pass on the string and its attributes.
 */
#include "NSStringDrawing.h"

#include <algorithm>

#include "CGContext.h"
#include "FontMetrics.h"
#include "Render/TextPainter.h"
#include "TextLayout.h"
#include "UIGraphics.h"

CGRect boundingRectWithSize(std::string_view text, CGSize size, unsigned options, const NSAttributes& attributes) {
    if (text.empty()) return CGRectZero;
    UIFont font = attributes.font.value_or(UIFont::systemFontOfSize(12));
    auto m = FontMetrics::shared()->lineMetrics(font);
    double lineHeight = m.ascender - m.descender;
    if (options & NSStringDrawingUsesFontLeading) lineHeight += m.leading;
    std::vector<std::string> lines;
    if (options & NSStringDrawingUsesLineFragmentOrigin) {
        lines = TextLayout::lines(text, font, size.width);
    } else {
        // Without the line-fragment flag, newlines become spaces, so the whole text measures as
        // one line.
        std::string one(text);
        std::replace(one.begin(), one.end(), '\n', ' ');
        lines.push_back(one);
    }
    double width = 0;
    for (const auto& l : lines) width = std::max(width, TextLayout::widthOfLine(l, font));
    // A single line is placed with its baseline at y 0, so its top sits at minus the ascender.
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) return CGRectMake(0, -m.ascender, width, lineHeight);
    // Lines stand a full line height apart, as they are drawn; only the
    // leading under the last one is left out unless asked for.
    double n = static_cast<double>(lines.size());
    // Example: ascender 10, descender -3, leading 2 and three lines give 13 * 3 + 2 * 2 = 43
    // without the leading flag, or 15 * 3 = 45 with it.
    double gaps = (options & NSStringDrawingUsesFontLeading) ? 0 : (n - 1) * m.leading;
    return CGRectMake(0, 0, width, lineHeight * n + gaps);
}

CGSize sizeWithAttributes(std::string_view text, const NSAttributes& attributes) {
    // Options of 0 mean no wrapping, so the result is the size of one line and the zero width is
    // never read.
    return boundingRectWithSize(text, CGSizeMake(0, 0), 0, attributes).size;
}

CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, unsigned options) {
    return boundingRectWithSize(text.string(), size, options, text.attributes());
}

namespace {
UIFont fontOf(const NSAttributes& attributes) { return attributes.font.value_or(UIFont::systemFontOfSize(12)); }

void drawText(const std::vector<std::string>& lines, CGRect box, const NSAttributes& attributes) {
    auto ctx = UIGraphicsGetCurrentContext();
    if (!ctx || lines.empty()) return;
    detail::TextStyle style;
    style.font = fontOf(attributes);
    style.color = attributes.foregroundColor.value_or(UIColor::blackColor());
    style.centreVertically = false;
    // The shadow is passed on only when it has a colour; a shadow without one draws nothing.
    if (attributes.shadow && attributes.shadow->shadowColor) {
        style.shadowColor = attributes.shadow->shadowColor;
        style.shadowOffset = attributes.shadow->shadowOffset;
    }
    ctx->drawWithCairo([&](cairo_t* cr) { detail::drawLines(cr, lines, box, style); });
}
}  // namespace

void drawInRect(std::string_view text, CGRect rect, const NSAttributes& attributes) {
    rect = CGRectStandardize(rect);
    // Empty text, or a rectangle with no width after standardizing, draws nothing.
    if (text.empty() || rect.size.width <= 0) return;
    auto lines = detail::linesForBox(std::string(text), fontOf(attributes), rect.size, 0, NSLineBreakByWordWrapping);
    drawText(lines, rect, attributes);
}

void drawAtPoint(std::string_view text, CGPoint point, const NSAttributes& attributes) {
    if (text.empty()) return;
    std::string one(text);
    std::replace(one.begin(), one.end(), '\n', ' ');
    UIFont font = fontOf(attributes);
    // The box is as wide as the measured line and one font line height tall, with its top-left at
    // the point.
    drawText({one}, CGRectMake(point.x, point.y, TextLayout::widthOfLine(one, font), font.lineHeight()), attributes);
}

void drawInRect(const NSAttributedString& text, CGRect rect) { drawInRect(text.string(), rect, text.attributes()); }
void drawAtPoint(const NSAttributedString& text, CGPoint point) {
    drawAtPoint(text.string(), point, text.attributes());
}

#include "NSStringDrawing.h"

#include <algorithm>

#include "FontMetrics.h"
#include "TextLayout.h"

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
        std::string one(text);
        std::replace(one.begin(), one.end(), '\n', ' ');
        lines.push_back(one);
    }
    double width = 0;
    for (const auto& l : lines) width = std::max(width, TextLayout::widthOfLine(l, font));
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) return CGRectMake(0, -m.ascender, width, lineHeight);
    // Lines stand a full line height apart, as they are drawn; only the
    // leading under the last one is left out unless asked for.
    double n = static_cast<double>(lines.size());
    double gaps = (options & NSStringDrawingUsesFontLeading) ? 0 : (n - 1) * m.leading;
    return CGRectMake(0, 0, width, lineHeight * n + gaps);
}

CGSize sizeWithAttributes(std::string_view text, const NSAttributes& attributes) {
    return boundingRectWithSize(text, CGSizeMake(0, 0), 0, attributes).size;
}

CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, unsigned options) {
    return boundingRectWithSize(text.string(), size, options, text.attributes());
}

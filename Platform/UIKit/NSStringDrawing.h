#pragma once
// Measuring text as NSString(UIKit) does: boundingRectWithSize:options:
// attributes:context: and sizeWithAttributes:.
//
// With NSStringDrawingUsesLineFragmentOrigin the text wraps at words within
// the constraint's width and the height is the number of lines times the line
// height (ascender - descender, plus the font's leading with
// NSStringDrawingUsesFontLeading); without it the text is one line. The width
// is that of the widest line. Empty text measures 0 by 0. The result is not
// rounded; callers take the ceiling.
//
// Drawing (drawInRect:withAttributes:, drawAtPoint:withAttributes:) goes into
// the current graphics context, in the attributes' font and colour (black by
// default) with their shadow: in a rectangle the text wraps at words within
// its width and only the lines that fit its height are drawn; at a point it
// is one line whose top-left lies there.
#include <string_view>

#include "NSAttributedString.h"

enum NSStringDrawingOptions : unsigned {
    NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
    NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
    NSStringDrawingUsesFontLeading = 1 << 1,
    NSStringDrawingUsesDeviceMetrics = 1 << 3,
};

// The font when none is given: the system font of 12 points, as UIKit uses.
CGRect boundingRectWithSize(std::string_view text, CGSize size, unsigned options, const NSAttributes& attributes);
CGSize sizeWithAttributes(std::string_view text, const NSAttributes& attributes);
CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, unsigned options);

void drawInRect(std::string_view text, CGRect rect, const NSAttributes& attributes);
void drawAtPoint(std::string_view text, CGPoint point, const NSAttributes& attributes);
void drawInRect(const NSAttributedString& text, CGRect rect);
void drawAtPoint(const NSAttributedString& text, CGPoint point);

#pragma once
// Text for the renderer: the lines a label shows in its box (wrapped,
// limited, truncated with an ellipsis) and their drawing with the same font
// files the font-metrics service measures (Nimbus Sans, regular and bold).
// Widths for alignment and truncation come from the metrics service, so a
// drawn line sits where the layout measured it.
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "UIKit/CGGeometry.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

namespace detail {

// The horizontal ellipsis every truncation inserts.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";

// One line cut to fit width with an ellipsis at its head, middle or tail
// (other modes: the line unchanged). forceEllipsis ends even a fitting line
// with one (the last shown line of a longer text).
std::string truncateLine(const std::string& line, const UIFont& font, double width, NSLineBreakMode mode,
                         bool forceEllipsis = false);

// The lines shown in a box: one line unless numberOfLines allows more (0: as
// many as the box's height holds), wrapped at the box's width, the last line
// truncated when text is left over and the mode truncates.
std::vector<std::string> linesForBox(const std::string& text, const UIFont& font, CGSize box, long numberOfLines,
                                     NSLineBreakMode mode);

struct TextStyle {
    UIFont font;
    UIColor color = UIColor::blackColor();
    NSTextAlignment alignment = NSTextAlignmentLeft;
    std::optional<UIColor> shadowColor;
    CGSize shadowOffset{0, -1};
    bool centreVertically = true;  // labels centre their block; text views start at the top
};

// Draws lines into box (user space of cr), baseline by baseline.
void drawLines(cairo_t* cr, const std::vector<std::string>& lines, CGRect box, const TextStyle& style);

// Sets the cairo font for a UIFont (Nimbus Sans face, or a plain sans face
// when the files are missing).
void selectFont(cairo_t* cr, const UIFont& font);

}  // namespace detail

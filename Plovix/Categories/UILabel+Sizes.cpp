/*
 * Measures a label's text in its font within a size limit and sets one dimension of the label,
 * using 9999 as a practically unbounded limit.
 */
#include "UILabel+Sizes.h"

#include <cmath>

#include "UIKit/NSStringDrawing.h"

namespace {
CGSize measured(const UILabel& label, CGSize constraint) {
    NSAttributes attributes;
    attributes.font = label.font();
    CGRect r = boundingRectWithSize(label.textOrEmpty(), constraint, NSStringDrawingUsesLineFragmentOrigin, attributes);
    // Rounding up keeps fractional text extents from clipping: a height of 20.3 points becomes 21.
    return {std::ceil(static_cast<float>(r.size.width)), std::ceil(static_cast<float>(r.size.height))};
}
}  // namespace

void adjustHeightWithMax(UILabel& label, CGFloat maxHeight) {
    // The current width sets where lines wrap, so only the height changes.
    label.setHeight(measured(label, {label.bounds().size.width, maxHeight}).height);
}

void adjustWidthWithMax(UILabel& label, CGFloat maxWidth) {
    // The current height bounds the text, and only the width is set.
    label.setWidth(measured(label, {maxWidth, label.bounds().size.height}).width);
}

void adjustHeight(UILabel& label) { adjustHeightWithMax(label, 9999); }
void adjustWidth(UILabel& label) { adjustWidthWithMax(label, 9999); }
CGSize textSize(const UILabel& label) { return measured(label, {9999, 9999}); }
CGFloat textHeightConstrainedToWidth(const UILabel& label, CGFloat width) {
    return measured(label, {width, 9999}).height;
}
CGFloat textWidthConstrainedToHeight(const UILabel& label, CGFloat height) {
    return measured(label, {9999, height}).width;
}

#include "UITextView.h"

#include <cmath>

#include "NSStringDrawing.h"

UITextView::UITextView(CGRect frame) : UIScrollView(frame) {}

CGSize UITextView::sizeThatFits(CGSize size) const {
    NSAttributes a;
    a.font = _font;
    double w = size.width - _inset.left - _inset.right - 10;
    CGRect r = boundingRectWithSize(_text, {w > 0 ? w : 0, 0}, NSStringDrawingUsesLineFragmentOrigin, a);
    return {size.width, std::ceil(r.size.height) + _inset.top + _inset.bottom};
}

/*
 * Draws the strip in code for the frame it is given: a one-point white line along the bottom,
 * under a full-size label with centred white text.
 */
#include "Views/VideoUnitTitleView.h"

#include "Categories/UIDevice+Additions.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

VideoUnitTitleView::VideoUnitTitleView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithHexString("5c5c5c"));
    auto line = std::make_shared<UIView>(CGRectMake(0, 0, width(), 1));
    line->setBackgroundColor(UIColor::whiteColor());
    // Moves the line to the bottom edge, so a view 30 high puts it at y 29.
    line->setTop(height() - 1);
    addSubview(line);
    _titleLabel = std::make_shared<UILabel>(CGRectMake(0, 0, width(), height()));
    _titleLabel->setBackgroundColor(UIColor::clearColor());
    _titleLabel->setTextAlignment(NSTextAlignmentCenter);
    _titleLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", isIPad() ? 17 : 12));
    _titleLabel->setTextColor(UIColor::whiteColor());
    addSubview(_titleLabel);
}

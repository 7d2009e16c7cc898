/*
 * Adds the two labels when the button is decoded, and sizes the label and button to the value
 * text. The value label sits at the top left; the 9-point caption starts at y 17 beneath it. Both
 * labels take the same dark highlighted text colour.
 */
#include "ContentFilterButton.h"

#include <cmath>

#include "UIKit/NSStringDrawing.h"

void ContentFilterButton::initWithCoder() {
    HighlightableButton::initWithCoder();
    _mainLabel = std::make_shared<UILabel>(CGRectMake(0, 0, 50, 20));
    _mainLabel->setHighlightedTextColor(UIColor::colorWithHexString("3a3a3a"));
    _mainLabel->setBackgroundColor(UIColor::clearColor());
    _mainLabel->setTextColor(UIColor::whiteColor());
    _mainLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", 15));
    addSubview(_mainLabel);

    _descriptionLabel = std::make_shared<UILabel>(CGRectMake(0, 17, 90, 13));
    _descriptionLabel->setBackgroundColor(UIColor::clearColor());
    _descriptionLabel->setTextColor(UIColor::colorWithHexString("9d9d9d"));
    _descriptionLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", 9));
    _descriptionLabel->setHighlightedTextColor(UIColor::colorWithHexString("3a3a3a"));
    addSubview(_descriptionLabel);
}

// Does nothing before initWithCoder has made the label. The text is measured within the label's
// height and a 9999-point width, then rounded up. A 41.3-point text gives a 42-point label and a
// 72-point button, adding kExtraWidth 30.
void ContentFilterButton::updateMainText(const std::string& text) {
    if (!_mainLabel) return;
    NSAttributes attributes;
    attributes.font = _mainLabel->font();
    CGRect r = boundingRectWithSize(text, CGSizeMake(9999, _mainLabel->frame().size.height),
                                    NSStringDrawingUsesLineFragmentOrigin, attributes);
    auto width = static_cast<CGFloat>(std::ceil(static_cast<float>(r.size.width)));
    _mainLabel->setText(text);
    _mainLabel->setWidth(width);
    setWidth(width + kExtraWidth);
}

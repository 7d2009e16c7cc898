/*
 * Adds the underline when the button is decoded from a nib, and recolours title and line as the
 * button is enabled or disabled.
 */
#include "UnderlineButton.h"

void UnderlineButton::initWithCoder() {
    HighlightableButton::initWithCoder();
    // A colour the nib leaves unset is the button's default black.
    _normalTextColor = titleColorForState(UIControlStateNormal).value_or(UIColor::blackColor());
    _disabledTextColor = _normalTextColor.colorWithAlphaComponent(0.5);
    // The tag gives the thickness: a tag of 2 gives a view 2 points tall along the bottom,
    // starting at y = height - 2.
    auto thickness = static_cast<CGFloat>(tag());
    CGSize size = frame().size;
    _lineView = std::make_shared<UIView>(CGRectMake(0, size.height - thickness, size.width, thickness));
    _normalLineColor = titleShadowColorForState(UIControlStateNormal).value_or(UIColor::blackColor());
    _disabledLineColor = _normalLineColor.colorWithAlphaComponent(0.5);
    _lineView->setBackgroundColor(_normalLineColor);
    addSubview(_lineView);
}

void UnderlineButton::setEnabled(bool enabled) {
    HighlightableButton::setEnabled(enabled);
    // A button made from a frame has no line, and its title colour is left as it is.
    if (!_lineView) return;  // not decoded from a nib
    _lineView->setBackgroundColor(enabled ? _normalLineColor : _disabledLineColor);
    // Only the normal state's colour is set, so the disabled look comes from swapping that one
    // colour.
    setTitleColor(enabled ? _normalTextColor : _disabledTextColor, UIControlStateNormal);
}

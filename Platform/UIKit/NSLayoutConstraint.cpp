/*
 * Keeps one width or height constant for a view it holds weakly, marks views for layout when the
 * constant changes, and writes the constant into the view's frame when applied.
 */
#include "NSLayoutConstraint.h"

NSLayoutConstraint::NSLayoutConstraint(const std::shared_ptr<UIView>& firstItem, NSLayoutAttribute attribute,
                                       CGFloat constant)
    : _firstItem(firstItem), _attribute(attribute), _constant(constant) {}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    // An unchanged constant returns before any view is marked, and a view that is gone makes the
    // change touch nothing else.
    if (_constant == constant) return;
    _constant = constant;
    if (auto item = firstItem()) {
        item->setNeedsLayout();
        if (auto parent = item->superview()) parent->setNeedsLayout();
    }
}

void NSLayoutConstraint::apply() const {
    auto item = firstItem();
    if (!item) return;
    CGRect frame = item->frame();
    if (_attribute == NSLayoutAttributeWidth)
        frame.size.width = _constant;
    else
        frame.size.height = _constant;
    item->setFrame(frame);
}

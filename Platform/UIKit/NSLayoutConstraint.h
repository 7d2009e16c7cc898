#pragma once
// A constant size constraint on one view (its width or its height). The view
// that lays the constrained view out owns it and reads its constant in its
// layout pass; changing the constant marks that view for layout.
#include <memory>

#include "UIView.h"

enum NSLayoutAttribute : int {
    NSLayoutAttributeWidth = 7,
    NSLayoutAttributeHeight = 8,
};

class NSLayoutConstraint {
public:
    NSLayoutConstraint(const std::shared_ptr<UIView>& firstItem, NSLayoutAttribute attribute, CGFloat constant);

    std::shared_ptr<UIView> firstItem() const { return _firstItem.lock(); }
    NSLayoutAttribute firstAttribute() const { return _attribute; }
    CGFloat constant() const { return _constant; }
    // Marks the constrained view's superview (which places it) for layout.
    void setConstant(CGFloat constant);
    // Gives the constrained view the constant as its width or height, keeping its origin.
    void apply() const;

private:
    std::weak_ptr<UIView> _firstItem;
    NSLayoutAttribute _attribute;
    CGFloat _constant;
};

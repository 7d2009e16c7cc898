#pragma once
// The flow layout with sticky section headers: each header rests above its
// section's first item, sticks to the top (left, when scrolling
// horizontally) of the visible content while its section passes, and leaves
// with the section's last item. Headers are drawn above the items.
#include "UIKit/UICollectionViewFlowLayout.h"

class StackedHeaderFlowLayout : public UICollectionViewFlowLayout {
public:
    static constexpr long kHeaderZIndex = 1024;

    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) const override;
    bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const override;
};

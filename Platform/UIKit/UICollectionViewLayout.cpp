/*
 * Base behaviour: a bounds change asks for a new layout only when the size differs, and
 * invalidation also forces full preparation and requests layout.
 */
#include "UICollectionViewLayout.h"

#include "UICollectionView.h"

bool UICollectionViewLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const {
    return _collectionView && _collectionView->bounds().size != newBounds.size;
}

void UICollectionViewLayout::invalidateLayout() {
    _valid = false;
    _needsFullPreparation = true;
    if (_collectionView) _collectionView->setNeedsLayout();
}

/*
 * Resets the layer transform to identity before setting the frame, then applies the attributes'
 * transform, alpha, hidden flag and z-index.
 */
#include "UICollectionReusableView.h"

void UICollectionReusableView::applyLayoutAttributes(const UICollectionViewLayoutAttributes& a) {
    layer()->setTransform(CATransform3DIdentity);
    setFrame(a.frame());
    layer()->setTransform(a.transform3D());
    setAlpha(a.alpha());
    setHidden(a.isHidden());
    layer()->setZPosition(static_cast<CGFloat>(a.zIndex()));
}

/*
 * Builds snapshot views. The chosen rect of a view is rendered into a bitmap at the main screen's
 * scale and wrapped in an image, which becomes the layer contents of a new view at the origin,
 * sized to the rect.
 */
#include "UIViewSnapshotting.h"

#include "UIKit/CALayer.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "ViewRenderer.h"

std::shared_ptr<UIView> resizableSnapshotViewFromRect(UIView& view, CGRect rect, bool afterUpdates,
                                                      UIEdgeInsets capInsets) {
    rect = CGRectStandardize(rect);
    // Standardising first turns negative sizes positive, so only a truly empty rect returns null.
    if (CGRectIsEmpty(rect)) return nullptr;
    CGFloat scale = UIScreen::mainScreen()->scale();
    auto bitmap = ViewRenderer::renderViewRect(view, rect, scale, afterUpdates);
    // A failed render also yields no snapshot.
    if (!bitmap) return nullptr;
    auto image = UIImage::imageWithCGImage(bitmap, scale);
    if (capInsets != UIEdgeInsetsZero)
        image = image->resizableImageWithCapInsets(capInsets, UIImageResizingModeStretch);
    auto snapshot = std::make_shared<UIView>(CGRectMake(0, 0, rect.size.width, rect.size.height));
    snapshot->layer()->setContents(image);
    // The contents scale matches the bitmap's scale, so the image fills the view's points exactly.
    snapshot->layer()->setContentsScale(scale);
    return snapshot;
}

std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(UIView& view, bool afterUpdates) {
    return resizableSnapshotViewFromRect(view, view.bounds(), afterUpdates, UIEdgeInsetsZero);
}

/*
 * Sizes the iPad news grid by orientation: one geometry table each for portrait and landscape
 * gives the cell size, the side inset and the line spacing. The flow layout is built with portrait
 * values when the nib is registered, and the layout delegate methods then pick a table on every
 * call, so a rotation only needs a reload.
 */
#include "Controllers/iPad/Updates/UpdatesViewController_iPad.h"

#include "Categories/UIViewController+Orientation.h"
#include "Foundation/Dispatch.h"
#include "UIKit/UICollectionViewFlowLayout.h"

namespace {
struct UpdatesPadGeometry {
    CGSize cell;
    CGFloat sideInset, lineSpacing;
};
// Portrait cells are 150 by 243 with 3 points at each side and 25 between lines; landscape cells
// are 166 by 267 with 4 and 26.
constexpr UpdatesPadGeometry kUpdatesPortrait{{150, 243}, 3, 25};
constexpr UpdatesPadGeometry kUpdatesLandscape{{166, 267}, 4, 26};
}  // namespace

UpdatesViewController_iPad::UpdatesViewController_iPad() : UpdatesViewController("UpdatesViewController_iPad") {
    registerNib();
}

void UpdatesViewController_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("UpdatesViewController_iPad", [](const std::shared_ptr<UIResponder>& owner) {
            auto layout = std::make_shared<UICollectionViewFlowLayout>();
            layout->setItemSize(kUpdatesPortrait.cell);
            // The side inset also serves as the minimum gap between items.
            layout->setMinimumInteritemSpacing(kUpdatesPortrait.sideInset);
            return updatesNib(owner, CGSizeMake(768, 1024), CGSizeMake(2 * 90 + 1, 44), layout);
        });
    });
}

void UpdatesViewController_iPad::setupAppearance() {
    UpdatesViewController::setupAppearance();
    setupSegmentedControl(true);
}

void UpdatesViewController_iPad::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    UpdatesViewController::willRotateToInterfaceOrientation(o, duration);
    // The reload makes the layout ask the delegate methods again, so cells take the new
    // orientation's sizes.
    if (auto grid = collectionView()) grid->reloadData();
}

std::optional<CGSize> UpdatesViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&,
                                                                                             UICollectionViewLayout&,
                                                                                             const NSIndexPath&) {
    return (isPortraitOrientation(*this) ? kUpdatesPortrait : kUpdatesLandscape).cell;
}

std::optional<UIEdgeInsets> UpdatesViewController_iPad::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    const CGFloat side = (isPortraitOrientation(*this) ? kUpdatesPortrait : kUpdatesLandscape).sideInset;
    return UIEdgeInsets{0, side, 0, side};
}

std::optional<CGFloat> UpdatesViewController_iPad::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    return (isPortraitOrientation(*this) ? kUpdatesPortrait : kUpdatesLandscape).lineSpacing;
}

/*
 * Adapts the shared library screen to the phone. It registers a nib once with a three-column flow
 * layout, calls setupSegmentedControl(false) after the base appearance, and fills each cell from
 * its artwork. Music items get square 104-point cells with a 33-point title area; every other
 * item, or a missing one, uses a 104x152 poster cell.
 */
#include "Controllers/iPhone/Library/LibraryViewController_iPhone.h"

#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "Views/UIListCollectionViewCell.h"

namespace {
constexpr CGSize kLibraryPhonePosterCell{104, 152}, kLibraryPhoneMusicCell{104, 104};
constexpr CGFloat kLibraryPhoneMusicTitleHeight = 33, kLibraryPhoneTitleFontSize = 12;
}  // namespace

LibraryViewController_iPhone::LibraryViewController_iPhone() : LibraryViewController("LibraryViewController_iPhone") {
    registerNib();
}

void LibraryViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("LibraryViewController_iPhone", [](const std::shared_ptr<UIResponder>& owner) {
            // Three posters to a row, 2 points apart.
            auto layout = std::make_shared<UICollectionViewFlowLayout>();
            layout->setItemSize(kLibraryPhonePosterCell);
            layout->setMinimumInteritemSpacing(2);
            layout->setMinimumLineSpacing(2);
            layout->setSectionInset(UIEdgeInsets{2, 2, 2, 2});
            // Three 104-point posters with two 2-point gaps and 2-point side insets fill 3*104 +
            // 2*2 + 2*2 = 320 points. The bar item passed here is 3*70 + 2 = 212 points wide.
            return libraryNib(owner, CGSizeMake(320, 568), CGSizeMake(3 * 70 + 2, 44), layout);
        });
    });
}

void LibraryViewController_iPhone::setupAppearance() {
    LibraryViewController::setupAppearance();
    setupSegmentedControl(false);
}

std::shared_ptr<UICollectionViewCell> LibraryViewController_iPhone::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIListCollectionViewCell::reuseIdentifier(), indexPath));
    auto artwork = artworkAtIndexPath(indexPath);
    // A missing cell is returned as null; a cell with no artwork is returned unfilled.
    if (!cell || !artwork) return cell;
    if (artwork->type() == ArtworkTypeMusic) cell->updateTitleContainerHeight(kLibraryPhoneMusicTitleHeight);
    cell->reloadWithArtwork(*artwork, AppearanceManager::helveticaNeueLightFontOfSize(kLibraryPhoneTitleFontSize));
    return cell;
}

std::optional<CGSize> LibraryViewController_iPhone::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath& indexPath) {
    auto artwork = artworkAtIndexPath(indexPath);
    // The same music check as the cell, so the cell's size matches its title area; a missing
    // artwork gets the poster size.
    return artwork && artwork->type() == ArtworkTypeMusic ? kLibraryPhoneMusicCell : kLibraryPhonePosterCell;
}

/*
 * Shows the library as an iPad grid whose cells are sized by orientation and artwork type. The nib
 * comes from libraryNib, registered once with a portrait poster layout, a 768 × 1024 view and a
 * 272 × 44 size. Rotation reloads the grid so every cell asks again for its size. Music items get
 * square cells, a 40-point title area and a 12-point font; all other items get poster cells and a
 * 14-point font.
 */
#include "Controllers/iPad/Library/LibraryViewController_iPad.h"

#include "Categories/UIViewController+Orientation.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "Views/UIListCollectionViewCell.h"

namespace {
// Music cells are square at the poster width: 150 × 150 beside 150 × 220 in portrait, and 166 ×
// 166 beside 166 × 244 in landscape.
struct LibraryPadGeometry {
    CGSize posterCell, musicCell;
    CGFloat margin;  // the section's side insets and the line spacing
};
constexpr LibraryPadGeometry kLibraryPortrait{{150, 220}, {150, 150}, 3};
constexpr LibraryPadGeometry kLibraryLandscape{{166, 244}, {166, 166}, 4};
constexpr CGFloat kLibraryPadMusicTitleHeight = 40, kLibraryPadMusicFontSize = 12, kLibraryPadPosterFontSize = 14;
}  // namespace

LibraryViewController_iPad::LibraryViewController_iPad() : LibraryViewController("LibraryViewController_iPad") {
    registerNib();
}

void LibraryViewController_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("LibraryViewController_iPad", [](const std::shared_ptr<UIResponder>& owner) {
            auto layout = std::make_shared<UICollectionViewFlowLayout>();
            layout->setItemSize(kLibraryPortrait.posterCell);
            layout->setMinimumInteritemSpacing(kLibraryPortrait.margin);
            return libraryNib(owner, CGSizeMake(768, 1024), CGSizeMake(3 * 90 + 2, 44), layout);
        });
    });
}

void LibraryViewController_iPad::setupAppearance() {
    LibraryViewController::setupAppearance();
    setupSegmentedControl(true);
}

void LibraryViewController_iPad::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    LibraryViewController::willRotateToInterfaceOrientation(o, duration);
    // Every cell takes the new orientation's size.
    if (auto grid = collectionView()) grid->reloadData();
}

std::shared_ptr<UICollectionViewCell> LibraryViewController_iPad::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIListCollectionViewCell::reuseIdentifier(), indexPath));
    auto artwork = artworkAtIndexPath(indexPath);
    // A failed cast returns null, and a missing artwork returns the cell unconfigured. Music cells
    // get their 40-point title area before reloadWithArtwork draws into them.
    if (!cell || !artwork) return cell;
    const bool music = artwork->type() == ArtworkTypeMusic;
    if (music) cell->updateTitleContainerHeight(kLibraryPadMusicTitleHeight);
    cell->reloadWithArtwork(*artwork, AppearanceManager::helveticaNeueLightFontOfSize(
                                          music ? kLibraryPadMusicFontSize : kLibraryPadPosterFontSize));
    return cell;
}

std::optional<CGSize> LibraryViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath& indexPath) {
    const auto& geometry = isPortraitOrientation(*this) ? kLibraryPortrait : kLibraryLandscape;
    auto artwork = artworkAtIndexPath(indexPath);
    // An index path without artwork falls back to the poster size; a music item in landscape gets
    // 166 × 166.
    return artwork && artwork->type() == ArtworkTypeMusic ? geometry.musicCell : geometry.posterCell;
}

std::optional<UIEdgeInsets> LibraryViewController_iPad::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    const CGFloat margin = (isPortraitOrientation(*this) ? kLibraryPortrait : kLibraryLandscape).margin;
    return UIEdgeInsets{0, margin, 0, margin};
}

std::optional<CGFloat> LibraryViewController_iPad::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    return (isPortraitOrientation(*this) ? kLibraryPortrait : kLibraryLandscape).margin;
}

/*
 * Supplies the iPhone music grid's cells and sizes from the class constants: each cell is a title
 * cell with a light Helvetica Neue title.
 */
#include "Controllers/iPhone/Music/MusicListViewController_iPhone.h"

#include "Managers/AppearanceManager.h"
#include "Views/UIListCollectionViewCell.h"

std::shared_ptr<UICollectionViewCell> MusicListViewController_iPhone::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    return titleCell(grid, indexPath, kTitleHeight, AppearanceManager::helveticaNeueLightFontOfSize(kTitleFontSize));
}

std::optional<CGSize> MusicListViewController_iPhone::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath&) {
    // The index path is ignored, so every item gets the same size.
    return kItemSize;
}

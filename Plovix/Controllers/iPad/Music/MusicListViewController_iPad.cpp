/*
 * Fills the iPad music grid with title cells and sizes its items by orientation.
 */
#include "Controllers/iPad/Music/MusicListViewController_iPad.h"

#include "Managers/AppearanceManager.h"
#include "Views/UIListCollectionViewCell.h"

std::shared_ptr<UICollectionViewCell> MusicListViewController_iPad::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    // Each cell comes from the base titleCell helper, with this class's title height and a light
    // Helvetica Neue font at its font size.
    return titleCell(grid, indexPath, kTitleHeight, AppearanceManager::helveticaNeueLightFontOfSize(kTitleFontSize));
}

std::optional<CGSize> MusicListViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&,
                                                                                               UICollectionViewLayout&,
                                                                                               const NSIndexPath&) {
    // Squares of 150 points in portrait and 166 in landscape, picked from isPortrait() on every
    // layout call.
    return isPortrait() ? CGSizeMake(150, 150) : CGSizeMake(166, 166);
}

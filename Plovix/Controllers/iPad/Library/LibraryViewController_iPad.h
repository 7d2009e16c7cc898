/*
 * Subclass that swaps in the iPad nib, adds the segmented-control setup and overrides the grid's
 * cell, size, inset and spacing callbacks. The constructor registers the nib factory once per
 * process.
 */
#pragma once
// The library on the iPad: the switch as the bar's title, posters sized by
// the orientation, the grid reloaded on rotation.
#include "Controllers/Common/Library/LibraryViewController.h"

class LibraryViewController_iPad : public LibraryViewController {
public:
    LibraryViewController_iPad();
    // Can be called repeatedly; only the first call registers the factory.
    static void registerNib();

    void setupAppearance() override;
    // Calls the base hook first, then reloads the grid.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;

    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;
};

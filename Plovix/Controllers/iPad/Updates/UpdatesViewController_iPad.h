/*
 * Declares the iPad news screen on top of the shared one: it registers its own nib, adds to
 * appearance setup and rotation, and answers the flow layout's size, inset and spacing questions
 * from the current orientation.
 */
#pragma once
// The news on the iPad: the switch as the bar's title, cells sized by the
// orientation, the grid reloaded on rotation.
#include "Controllers/Common/Updates/UpdatesViewController.h"

class UpdatesViewController_iPad : public UpdatesViewController {
public:
    UpdatesViewController_iPad();
    static void registerNib();

    void setupAppearance() override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;

    // Each of these three returns a value in every case, taken from the orientation at the time of
    // the call.
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;
};

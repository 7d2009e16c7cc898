#pragma once
// The library on the iPhone: the switch as the bar's right item, three
// posters to a row.
#include "Controllers/Common/Library/LibraryViewController.h"

class LibraryViewController_iPhone : public LibraryViewController {
public:
    LibraryViewController_iPhone();
    static void registerNib();

    void setupAppearance() override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
};

/*
 * Declares the iPad music artist grid, a list controller fixed to the music artwork type that
 * overrides only cell building and item size.
 */
#pragma once
// The music artists on the iPad: square posters with a 40-point title area.
#include "Controllers/iPad/ArtworkList/ArtworkListViewController_iPad.h"

class MusicListViewController_iPad : public ArtworkListViewController_iPad {
public:
    // Height of each cell's title area, passed to titleCell together with the font size below.
    static constexpr CGFloat kTitleHeight = 40;
    static constexpr CGFloat kTitleFontSize = 12;

    MusicListViewController_iPad() : ArtworkListViewController_iPad(ArtworkTypeMusic) {}

    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
};

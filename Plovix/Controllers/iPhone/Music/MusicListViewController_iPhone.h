/*
 * Declares the iPhone music list as the artwork list fixed to the music type, together with the
 * constants that its cell and size callbacks share: a 104-point square item and a title strip 33
 * points high in a 12-point font.
 */
#pragma once
// The music artists on the iPhone: square posters, all of one size.
#include "Controllers/iPhone/ArtworkList/ArtworkListViewController_iPhone.h"

class MusicListViewController_iPhone : public ArtworkListViewController_iPhone {
public:
    static constexpr CGSize kItemSize{104, 104};
    static constexpr CGFloat kTitleHeight = 33;
    static constexpr CGFloat kTitleFontSize = 12;

    MusicListViewController_iPhone() : ArtworkListViewController_iPhone(ArtworkTypeMusic) {}

    // Both grid callbacks are answered here from the constants above.
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
};

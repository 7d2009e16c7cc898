#pragma once
// The grid cell of one catalogue title: poster and title.
#include <memory>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

class ArtworkEntity;

class UIListCollectionViewCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;

    // The cell from the device's nib (the frame is not applied).
    static std::shared_ptr<UIListCollectionViewCell> create(CGRect frame);
    static const std::string& reuseIdentifier();
    static void registerNibs();
    // Registers the cell in a grid under reuseIdentifier(), made from its nib at the grid's frame.
    static void registerInCollectionView(UICollectionView& grid);

    // The title area's height, kept at the cell's bottom edge.
    void updateTitleContainerHeight(CGFloat height);
    void reloadWithArtwork(const ArtworkEntity& artwork, const UIFont& titleFont);

    std::shared_ptr<UIImageView> posterImageView() const { return _posterImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UIView> titleContainerView() const { return _titleContainerView.lock(); }
    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    void layoutSubviews() override;

private:
    // The title's height fitted to its text at the label's width, within the title area.
    void fitTitle();

    std::weak_ptr<UIImageView> _posterImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UIView> _titleContainerView;
    std::weak_ptr<UILabel> _titleLabel;
};

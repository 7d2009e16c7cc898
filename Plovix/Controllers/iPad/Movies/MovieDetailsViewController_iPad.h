#pragma once
// The movie details screen of the iPad. Beside what every movie details
// screen does, it lays the info block out per orientation (the description
// in a text view, the panel on the right), shares through a popover under
// the bar's share button, and keeps a report button in the bar that the
// panel enables or dims.
#include <memory>
#include <optional>
#include <string>

#include "Controllers/Common/MovieDetails/MovieDetailsViewController.h"
#include "Controllers/iPad/PopoverContentVCs/SharePopoverContentVC.h"
#include "External/Popover/ZQPopoverController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextView.h"

class ArtworkEntity;

class MovieDetailsViewController_iPad : public MovieDetailsViewController, public ShareContentVCDelegate {
public:
    // Where the info block's views stand in one orientation; the poster
    // keeps its place in both.
    struct InfoBlockLayout {
        CGRect title, year, genres, imdb, trailer, description, panel;
        CGFloat height;  // of the whole info block
    };
    static const InfoBlockLayout& infoBlockLayout(bool portrait);
    static constexpr CGRect kPosterFrame{{20, 20}, {220, 323}};

    // The share popover hangs from a 320 x 30 strip under the bar's share button.
    static constexpr CGFloat kShareAnchorPortraitX = 540, kShareAnchorLandscapeX = 800;
    static constexpr CGRect kShareAnchor{{0, 34}, {320, 30}};

    MovieDetailsViewController_iPad();
    static std::shared_ptr<MovieDetailsViewController_iPad> detailsControllerWithArtwork(
        std::shared_ptr<ArtworkEntity> artwork);
    static void registerNib();

    void setupAppearance() override;
    void updateFavoritesButton() override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    // An open share popover moves with the share button.
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

    // Nib actions.
    void shareButtonClicked();
    void reportProblemButtonClicked();

    // ShareContentVCDelegate
    bool didSelectedSharingBy(long index) override;
    // VideoUnitControllerDelegate: the report button follows the panel.
    void canReportAboutProblems(bool allowed) override;

    // UICollectionViewDelegateFlowLayout
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;

    // The info block's views placed for an orientation.
    void layoutInfoBlock(bool portrait);

    const std::shared_ptr<ZQPopoverController>& customPopoverController() const { return _customPopoverController; }
    std::shared_ptr<UIButton> reportButton() const { return _reportButton.lock(); }
    std::shared_ptr<UIButton> shareButton() const { return _shareButton.lock(); }
    std::shared_ptr<UITextView> descriptionTextView() const { return _descriptionTextView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    std::shared_ptr<UIViewController> detailsControllerForArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork) override;
    // The whole description, or nothing.
    void fillDescription() override;
    std::string deviceWord() const override { return "iPad"; }
    CGFloat seeAlsoHeaderExtraHeight() const override { return 44; }
    CGFloat seeAlsoTitleFontSize() const override { return 14; }

private:
    // Under the share button in the orientation shown now.
    CGRect shareAnchor() const;

    std::shared_ptr<ZQPopoverController> _customPopoverController;
    std::weak_ptr<UIButton> _reportButton, _shareButton;
    std::weak_ptr<UITextView> _descriptionTextView;
};

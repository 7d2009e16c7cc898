#pragma once
// The iPad details screen of a TV show or a music artist: the shared data
// rules of ArtworkDetailsViewController with the iPad's layout. The header
// and the grid follow the orientation; the group is chosen in a popover,
// sharing goes through the share popover, the description opens in its
// popup and a show's problem report in the web popup.
#include <memory>
#include <optional>
#include <string>

#include "Controllers/Common/ArtworkDetails/ArtworkDetailsViewController.h"
#include "Controllers/iPad/PopoverContentVCs/SharePopoverContentVC.h"
#include "Controllers/iPad/PopoverContentVCs/VideoGroupPopoverContentVC.h"
#include "External/Popover/ZQPopoverController.h"
#include "UIKit/UINib.h"

class ArtworkDetailsViewController_iPad : public ArtworkDetailsViewController,
                                          public VideoGroupPopoverDelegate,
                                          public ShareContentVCDelegate {
public:
    // The header's height with a banner, by orientation, and without one.
    static constexpr CGFloat kPortraitHeaderHeight = 458;
    static constexpr CGFloat kLandscapeHeaderHeight = 583;
    static constexpr CGFloat kNoBannerHeaderHeight = 81;
    static constexpr CGSize kPortraitItemSize{150, 110};
    static constexpr CGSize kLandscapeItemSize{167, 126};
    static constexpr CGFloat kSideInset = 3;
    static constexpr CGFloat kLineSpacing = 3;
    // Where the popovers hang, by orientation.
    static constexpr CGFloat kGroupPopoverPortraitX = 534, kGroupPopoverLandscapeX = 902, kGroupPopoverWidth = 310;
    static constexpr CGFloat kSharePopoverPortraitX = 540, kSharePopoverLandscapeX = 800;
    static constexpr CGRect kSharePopoverAnchor{{0, 34}, {320, 30}};

    // Both kinds load the one nib "ArtworkDetailsViewController_iPad".
    explicit ArtworkDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork);
    static void registerNib();

    void setupAppearance() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;

    // The header's height for an orientation, animated over the duration.
    void refreshViewHeaderForOrientation(UIInterfaceOrientation o, double duration);
    void refreshHeader() override;
    // "ADD TO LIBRARY" or "REMOVE FROM LIBRARY".
    void updateFavoritesButton() override;
    CGFloat groupButtonRightMargin() const override { return 16; }

    // Nib actions.
    void groupSelectorButtonClicked();
    void shareButtonClicked();
    // The description popup over the navigation controller (shows; the
    // artist screen hides the button).
    void infoButtonClicked();
    // Only the show screen has a report.
    virtual void reportProblemButtonClicked() {}

    // VideoGroupPopoverDelegate: closes the popover, then the group choice.
    bool didSelectVideoGroupNumber(std::int64_t groupNumber) override;
    // ShareContentVCDelegate: shares by the row, then closes the popover.
    bool didSelectedSharingBy(long index) override;

    // The grid's geometry by orientation; the banner stretch under a pull.
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override;
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override;
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;

    // The header's height with a banner for an orientation.
    static CGFloat bannerHeaderHeight(bool portrait) {
        return portrait ? kPortraitHeaderHeight : kLandscapeHeaderHeight;
    }

    const std::shared_ptr<ZQPopoverController>& customPopoverController() const { return _customPopoverController; }
    std::shared_ptr<UIView> infoSeparatorView() const { return _infoSeparatorView.lock(); }
    std::shared_ptr<UIButton> shareButton() const { return _shareButton.lock(); }
    std::shared_ptr<UIButton> reportProblemButton() const { return _reportProblemButton.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    bool isPortrait() const;

private:
    static UINib::Contents padNib(const std::shared_ptr<UIResponder>& owner);
    void presentPopover(const std::shared_ptr<UIViewController>& content, CGRect anchor,
                        UIPopoverArrowDirection direction);
    void closePopover();

    std::shared_ptr<ZQPopoverController> _customPopoverController;
    std::weak_ptr<UIView> _infoSeparatorView;
    std::weak_ptr<UIButton> _shareButton, _reportProblemButton;
};

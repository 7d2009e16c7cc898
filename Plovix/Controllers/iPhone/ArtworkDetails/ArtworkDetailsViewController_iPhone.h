#pragma once
// The iPhone details screen of a TV show or a music artist: the banner and
// details strip ride on top of a two-column grid of videos; pulling the grid
// down stretches the banner; the group is picked on a wheel that rises like
// a keyboard; sharing goes through an action sheet. Never made by itself:
// ShowDetailsViewController_iPhone and MusicDetailsViewController_iPhone load
// its one nib "ArtworkDetailsViewController_iPhone".
#include <memory>
#include <string>

#include "Controllers/Common/ArtworkDetails/ArtworkDetailsViewController.h"
#include "UIKit/UITextField.h"
#include "Views/VideoGroupPickerView.h"

class ArtworkDetailsViewController_iPhone : public ArtworkDetailsViewController {
public:
    // The header with a banner (banner plus details strip) and without.
    static constexpr CGFloat kHeaderBannerHeight = 197, kHeaderPlainHeight = 40;
    // The picker's frame when it is first made.
    static constexpr CGRect kPickerFrame{{0, 0}, {320, 216}};

    explicit ArtworkDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork);
    static void registerNib();

    void setupAppearance() override;
    void refreshHeader() override { refreshHeaderView(); }
    // 197 points with a banner, 40 without.
    void refreshHeaderView();
    void updateFavoritesButton() override;

    // ---- nib actions ----
    // The share sheet; the show and artist screens build it.
    virtual void actionsButtonClicked() {}
    // Shows only: pushes the description screen.
    void infoButtonClicked();
    // Raises the group wheel with its toolbar, on the active group.
    void groupSelectorButtonClicked();
    // Applies the wheel's group and lowers the wheel.
    void groupToolbarDoneButtonClicked();

    // ---- grid ----
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long section) override;
    // The banner stretch while the grid is pulled down.
    void scrollViewDidScroll(UIScrollView&) override;

    const std::shared_ptr<VideoGroupPickerView>& videoGroupPickerView() const { return _videoGroupPickerView; }
    const std::shared_ptr<UIView>& videoGroupToolbarView() const { return _videoGroupToolbarView; }
    std::shared_ptr<UITextField> fakeTextField() const { return _fakeTextField.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // The share sheet over the window's root screen: Facebook, Twitter,
    // Email and, with the report, Report problem; then Cancel.
    void showShareSheet(bool withReport);
    // The problem report page, presented by the drawer in its own navigation.
    void openReportPage();

private:
    std::shared_ptr<VideoGroupPickerView> _videoGroupPickerView;
    // Lives outside the view tree until it rides on the picker: the screen keeps it.
    std::shared_ptr<UIView> _videoGroupToolbarView;
    std::weak_ptr<UITextField> _fakeTextField;
};

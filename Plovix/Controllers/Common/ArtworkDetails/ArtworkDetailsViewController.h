#pragma once
// What the iPhone and iPad details screens of a TV show or a music artist
// share: the live grid of the active group's video units, the group titles
// and their order, the group choice saved through to the store file, the
// hourly refresh of the active group from the catalogue server, the
// favourites button's tap, the header's banner and labels, the share text,
// the report page and the tap that opens a video in its popup. The device
// bases (ArtworkDetailsViewController_iPhone, _iPad) add the layout, the
// group chooser and the share and report controls.
//
// A refresh carries the group it asked for into the import and into the
// freshness mark, so a group change while a request runs files nothing under
// the wrong group; a group is marked fresh only when its import succeeded.
// A show's refresh holds the screen weakly (a closed screen imports nothing);
// an artist's holds it strongly, so its answer is imported even after the
// user has left.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "CoreData/NSFetchedResultsController.h"
#include "Models/ArtworkType.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Views/UICollectionViewWithNoData.h"
#include "Views/VideoGroupSelectorButton.h"

class ArtworkEntity;
class UIActivityIndicatorView;
class VideoUnitEntity;

// The grid's text while the active group holds no video.
inline constexpr std::string_view kNoVideosText = "There are no videos yet.";
// The banner shown when the banner's address gives no image.
inline constexpr std::string_view kBannerNoImageName = "bannerNoImage";
inline constexpr std::string_view kAddedToLibraryToast = "Added to 'My library'";
inline constexpr std::string_view kRemovedFromLibraryToast = "Removed from 'My library'";
// The device words of the share texts.
inline constexpr std::string_view kSharingDeviceIPhone = "iPhone";
inline constexpr std::string_view kSharingDeviceIPad = "iPad";

class ArtworkDetailsViewController : public UIViewControllerExtended,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegateFlowLayout,
                                     public NSFetchedResultsControllerDelegate {
public:
    // Pull of the grid beyond which the banner stretches.
    static constexpr CGFloat kBannerStretchPull = 64;

    ArtworkDetailsViewController(std::string nibName, std::shared_ptr<ArtworkEntity> artwork);
    ~ArtworkDetailsViewController() override;

    // ---- data rules (no screen needed) ----
    // "SEASON n" for a show; "Clips", "Concerts", "Other" for an artist's
    // groups 3, 2, 1 (not upper-cased); empty for anything else.
    static std::string videoGroupTitle(ArtworkType type, std::optional<std::int64_t> groupNumber);
    // The groups as the choosers list them: seasonsCount down to 1, then 0
    // when the title has a season 0.
    static std::vector<std::int64_t> videoGroupNumbers(const ArtworkEntity& artwork);
    // The banner's frame while the grid is pulled down (pull = -offsetY) by
    // more than 64 points: its top 64 points below the visible top, its
    // height the resting banner height plus the pull beyond 64. None at a
    // pull of 64 or less (the frame then keeps its last value).
    static std::optional<CGRect> stretchedBannerFrame(CGFloat restingBannerHeight, CGFloat contentOffsetY,
                                                      CGFloat width);

    const std::shared_ptr<ArtworkEntity>& artwork() const { return _artwork; }
    ArtworkType artworkType() const;
    const std::shared_ptr<NSFetchedResultsController>& fetchedResultsController() const {
        return _fetchedResultsController;
    }

    // Base first, then the cell registration, the grid's query, the header
    // and the refresh of the active group.
    void viewDidLoad() override;
    // The right bar item, the favourites icon, the grid's empty text and
    // bounce, and the header riding on top of the grid.
    void setupAppearance() override;

    // ---- grid ----
    // The query of the active group's units; the screen is its delegate.
    void initFetchedResultsController();
    // The query for the group active now; the grid reloads when the fetch
    // succeeds and stays as it was otherwise.
    void updateFetchedResultsController();
    std::shared_ptr<VideoUnitEntity> videoUnitAtIndexPath(const NSIndexPath& indexPath) const;
    // Reloads the grid (with its empty text).
    void reloadGrid();

    long numberOfSectionsInCollectionView(UICollectionView&) override { return 1; }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    // Opens the tapped unit in the video-unit popup over the navigation controller.
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) override;
    void controllerDidChangeContent(NSFetchedResultsController&) override;

    // ---- header ----
    // Banner (when there is an address), title, genres; then the device's
    // header height, the favourites icon, the group button and the grid.
    virtual void fillArtworkData();
    // The device's header height for the banner (iPhone refreshHeaderView,
    // iPad refreshViewHeaderForOrientation:duration:).
    virtual void refreshHeader() {}
    bool hasBanner() const;

    // ---- favourites ----
    virtual void updateFavoritesButton() {}
    // Adds to or removes from the library (saved at once), updates the
    // button and shows the toast.
    void favoritesButtonClicked();

    // ---- groups ----
    // The active group's title on the selector button, right edge at the
    // view's width minus groupButtonRightMargin().
    virtual void updateVideoGroupButton();
    virtual CGFloat groupButtonRightMargin() const { return 8; }
    // The chooser's Done (iPhone) or row (iPad): stores the group through to
    // the store file, then the button, the refresh and the grid for it.
    void selectVideoGroupNumber(std::optional<std::int64_t> groupNumber);

    // ---- refresh of the active group ----
    // Nothing while the active group is fresh; else the request under the
    // overlay, the import of an answer into the requested group, the header
    // filled again and, on a successful import, the requested group marked.
    virtual void updateArtwrokData();
    // The loading overlay over the view; the bar buttons take no touch while it shows.
    virtual void showLoadingView(bool show);
    // Requests sent and not yet handled.
    int pendingRefreshCount() const { return _pendingRefreshes; }

    // ---- sharing and report ----
    // kShowSharingMessage or kMusicSharingMessage with the title and the device word.
    std::string sharingMessage(std::string_view device) const;
    // 0 Facebook, 1 Twitter, 2 e-mail with the share text; any other index nothing.
    void shareBy(long index, std::string_view device) const;
    // The show's report page under the server root ("tv", id, version); none
    // without a server root.
    std::optional<std::string> reportProblemURLString() const;

    // ---- outlets ----
    const std::shared_ptr<UIView>& actionsView() const { return _actionsView; }
    std::shared_ptr<UIButton> favoritesButton() const { return _favoritesButton.lock(); }
    std::shared_ptr<UIButton> infoButton() const { return _infoButton.lock(); }
    std::shared_ptr<UIView> headerView() const { return _headerView.lock(); }
    std::shared_ptr<UIImageView> bannerImageView() const { return _bannerImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UIView> detailsView() const { return _detailsView.lock(); }
    std::shared_ptr<UILabel> artworkTitleLabel() const { return _artworkTitleLabel.lock(); }
    std::shared_ptr<UILabel> artworkCategoriesLabel() const { return _artworkCategoriesLabel.lock(); }
    std::shared_ptr<VideoGroupSelectorButton> groupSelectorButton() const { return _groupSelectorButton.lock(); }
    std::shared_ptr<UICollectionViewWithNoData> collectionView() const { return _collectionView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // The nibs' bindings of the grid to the screen that owns the nib.
    static void connectGrid(const std::shared_ptr<UIResponder>& owner, UICollectionView& grid);

private:
    void refreshVideoGroup(std::int64_t groupNumber);
    void finishRefresh();

    std::shared_ptr<ArtworkEntity> _artwork;
    std::shared_ptr<NSFetchedResultsController> _fetchedResultsController;
    int _pendingRefreshes = 0;

    // The holder lives in the navigation bar, outside the view tree: the screen keeps it.
    std::shared_ptr<UIView> _actionsView;
    std::weak_ptr<UIButton> _favoritesButton, _infoButton;
    std::weak_ptr<UIView> _headerView, _detailsView;
    std::weak_ptr<UIImageView> _bannerImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UILabel> _artworkTitleLabel, _artworkCategoriesLabel;
    std::weak_ptr<VideoGroupSelectorButton> _groupSelectorButton;
    std::weak_ptr<UICollectionViewWithNoData> _collectionView;
};

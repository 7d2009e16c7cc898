#pragma once
// What the iPhone and iPad movie details screens share: the info block
// (poster, title, year, genres, IMDB rating, trailer button), the detail sync
// at most once an hour with its loading view, the embedded video-unit panel
// and the full-screen ad gate on it, the favourites toggle, the "See Also"
// grid whose tap replaces the navigation stack, and the share text and
// report page. The device screens add their description, share and report
// controls and their layout.
//
// The loading view shows while either of its two reasons holds: a detail
// refresh that has not been handled yet, or a watch or play request the panel
// refused while the full-screen ad loads. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Common/VideoUnitController/VideoUnitController.h"
#include "Controllers/Parent/UIViewControllerExtended.h"
#include "CoreData/NSManagedObjectID.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

class ArtworkEntity;
class TrailerButton;

class MovieDetailsViewController : public UIViewControllerExtended,
                                   public VideoUnitControllerDelegate,
                                   public UICollectionViewDataSource,
                                   public UICollectionViewDelegateFlowLayout {
public:
    // The toasts of the favourites button.
    static constexpr const char* kAddedToLibraryToast = "Added to 'My library'";
    static constexpr const char* kRemovedFromLibraryToast = "Removed from 'My library'";
    // The log line of details fresh enough to show as they are.
    static constexpr const char* kCachedInfoMessage = "Cached Info";
    // The IMDB label's format, for a rating above 0.
    static constexpr const char* kIMDBRatingFormat = "IMDB Rating: %.1f";
    // Seconds of the trailer button's fade in or out.
    static constexpr double kTrailerFadeDuration = 0.3;
    // The report page's type of title.
    static constexpr const char* kReportArtworkType = "movie";

    explicit MovieDetailsViewController(std::string nibName);
    ~MovieDetailsViewController() override;

    // Set by the factory before the view loads; never replaced.
    const std::shared_ptr<ArtworkEntity>& movieArtwork() const { return _movieArtwork; }
    void setMovieArtwork(std::shared_ptr<ArtworkEntity> artwork) { _movieArtwork = std::move(artwork); }
    // The stored recommended movies; none until the first lookup returns.
    const std::optional<std::vector<NSManagedObjectID>>& recommendedMoviesIds() const { return _recommendedMoviesIds; }
    // The embedded panel; each panel refresh replaces it.
    const std::shared_ptr<VideoUnitController>& videoUnitViewController() const { return _videoUnitViewController; }

    void viewDidLoad() override;
    // Right item, favourites button, bouncing grid, info block inside the grid.
    void setupAppearance() override;

    // ---- steps, named alike on both devices ----
    virtual void updateFavoritesButton() = 0;
    // The info block from the store; asks for the recommendations again.
    void fillMovieData();
    // Fresh details: "Cached Info" and the panel. Else the server's answer is
    // imported under the loading view; only an import that succeeded marks
    // the details fresh for the next hour.
    void updateMovieData();
    // A new panel for the movie's video unit in videoInfoContainerView.
    void refreshVideoLanguages();
    // Shows or hides the overlay over the screen's view; actionsView takes no
    // touches while it shows. The screen itself calls it with whether any
    // reason for the overlay holds.
    void showLoadingView(bool show);
    void requestFullScreenAds();

    // ---- actions ----
    void favoritesButtonClicked();
    void watchTrailerButtonClicked();

    // ---- VideoUnitControllerDelegate (no downloadDidStarted) ----
    bool respondsTo(VideoUnitControllerDelegateMethod method) const override;
    void actionWasTriggeredButDeprecatedForNow() override;
    void canReportAboutProblems(bool allowed) override = 0;

    // ---- the "See Also" grid ----
    long numberOfSectionsInCollectionView(UICollectionView&) override;
    long collectionViewNumberOfItemsInSection(UICollectionView&, long section) override;
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView&,
                                                                               const NSIndexPath&) override;
    std::shared_ptr<UICollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        UICollectionView&, const std::string& kind, const NSIndexPath&) override;
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(UICollectionView&,
                                                                              UICollectionViewLayout&,
                                                                              long section) override;
    // A details screen for the tapped movie over the stack's first screen.
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) override;

    // ---- shared helpers ----
    // The stack after a "See Also" tap: its first screen (when any), then `screen`.
    static std::vector<std::shared_ptr<UIViewController>> stackReplacedBy(
        const std::vector<std::shared_ptr<UIViewController>>& stack, const std::shared_ptr<UIViewController>& screen);
    // "IMDB Rating: 7.0" for a rating above 0, else the empty text.
    static std::string imdbRatingText(std::optional<double> rating);
    // The share text with the movie's title and the device's word.
    std::string sharingText() const;
    // The movie's report page under the server root; none without a root.
    std::optional<std::string> reportProblemURL() const;

    // ---- the loading view's reasons ----
    bool detailsRefreshRunning() const { return _detailsRefreshRunning; }
    // Status 0 came and no final status yet.
    bool fullScreenAdLoading() const { return _fullScreenAdLoading; }

    // ---- outlets ----
    const std::shared_ptr<UIView>& actionsView() const { return _actionsView; }
    std::shared_ptr<UIButton> favoritesButton() const { return _favoritesButton.lock(); }
    std::shared_ptr<UIView> headerView() const { return _headerView.lock(); }
    std::shared_ptr<UIView> posterContrainerView() const { return _posterContrainerView.lock(); }
    std::shared_ptr<UIImageView> posterImageView() const { return _posterImageView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<TrailerButton> trailerButton() const { return _trailerButton.lock(); }
    std::shared_ptr<UIView> videoInfoContainerView() const { return _videoInfoContainerView.lock(); }
    std::shared_ptr<UILabel> movieTitleLabel() const { return _movieTitleLabel.lock(); }
    std::shared_ptr<UILabel> yearLabel() const { return _yearLabel.lock(); }
    std::shared_ptr<UILabel> genresLabel() const { return _genresLabel.lock(); }
    std::shared_ptr<UILabel> imdbLabel() const { return _imdbLabel.lock(); }
    std::shared_ptr<UICollectionView> collectionView() const { return _collectionView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // ---- what differs by device ----
    // The device's details screen for a "See Also" movie.
    virtual std::shared_ptr<UIViewController> detailsControllerForArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork) = 0;
    // The description part of fillMovieData.
    virtual void fillDescription() = 0;
    // "iPhone" or "iPad", in the share text.
    virtual std::string deviceWord() const = 0;
    // The "See Also" header: the info block's height plus this.
    virtual CGFloat seeAlsoHeaderExtraHeight() const = 0;
    virtual CGFloat seeAlsoTitleFontSize() const = 0;

    template <typename T>
    std::weak_ptr<T> weakScreen() {
        return std::static_pointer_cast<T>(sharedController());
    }

protected:
    // Room to scroll the whole info block when the grid has no section, and
    // the last row clear of the banner.
    void updateBottomInset();

private:
    // The overlay follows its two reasons.
    void updateLoadingView();
    // The final ad status: the panel's gate and the ad's reason go.
    void fullScreenAdEnded();
    void recommendationsArrived(std::vector<NSManagedObjectID> ids);

    std::shared_ptr<ArtworkEntity> _movieArtwork;
    std::optional<std::vector<NSManagedObjectID>> _recommendedMoviesIds;
    std::shared_ptr<VideoUnitController> _videoUnitViewController;
    bool _detailsRefreshRunning = false;
    bool _fullScreenAdLoading = false;
    bool _refusedWhileAdLoads = false;
    bool _loadingViewShown = false;

    std::shared_ptr<UIView> _actionsView;
    std::weak_ptr<UIButton> _favoritesButton;
    std::weak_ptr<UIView> _headerView;
    std::weak_ptr<UIView> _posterContrainerView;
    std::weak_ptr<UIImageView> _posterImageView;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<TrailerButton> _trailerButton;
    std::weak_ptr<UIView> _videoInfoContainerView;
    std::weak_ptr<UILabel> _movieTitleLabel, _yearLabel, _genresLabel, _imdbLabel;
    std::weak_ptr<UICollectionView> _collectionView;
};

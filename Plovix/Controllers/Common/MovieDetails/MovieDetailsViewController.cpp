/*
 * Shows one movie's details: an info block laid over the top of a grid, a video panel, and a "See
 * Also" grid of recommended movies. viewDidLoad fills the block from the stored artwork. It then
 * starts a detail refresh from the server unless UpdateCacheManager says the cache is current, and
 * asks for a full-screen ad. Two conditions drive the loading view: a refresh that is running, and
 * a panel action that was refused while the ad is still loading. updateLoadingView reconciles them
 * with what is on screen. Server answers and callbacks capture a weak pointer, so an answer that
 * arrives after the screen is gone does nothing.
 */
#include "Controllers/Common/MovieDetails/MovieDetailsViewController.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Categories/UIViewController+NavigationItems.h"
#include "Constants/ServerConstants.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Managers/AdsManager.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/PlayTrailerManager.h"
#include "Managers/SharingManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UICollectionViewLayoutAttributes.h"
#include "UIKit/UINavigationController.h"
#include "Utilities/NotificationManager.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/TrailerButton.h"
#include "Views/UICollectionMovieDetailsHeaderView.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

// Each "%@" of the format in turn takes the next value.
std::string movieDetailsFillPlaceholders(std::string_view format, const std::vector<std::string>& values) {
    // For example, "a/%@/%@" with the values {x, y} gives "a/x/y". A placeholder with no value
    // left becomes nothing, extra values are ignored, and a lone '%' at the end is copied as it
    // is.
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < values.size()) out += values[next];
            ++next;
            // Skips the '@' of the placeholder just consumed.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

MovieDetailsViewController::MovieDetailsViewController(std::string nibName)
    : UIViewControllerExtended(std::move(nibName)) {}

MovieDetailsViewController::~MovieDetailsViewController() {
    // Clears the grid's links and the panel's delegate, so neither calls back into this screen
    // after it is destroyed.
    if (auto grid = collectionView()) {
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        grid->setDataSource({});
    }
    if (_videoUnitViewController) _videoUnitViewController->setDelegate({});
}

void MovieDetailsViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    if (auto grid = collectionView()) {
        // The cell and header classes are registered before any reload can ask for them.
        UIListCollectionViewCell::registerInCollectionView(*grid);
        grid->registerClassForSupplementaryViewOfKind<UICollectionMovieDetailsHeaderView>(
            UICollectionElementKindSectionHeader, UICollectionMovieDetailsHeaderView::reuseIdentifier());
    }
    // The stored data is shown first, and the refresh then updates it. In the cached case
    // updateMovieData builds the panel right away.
    fillMovieData();
    updateMovieData();
    // The ad is requested after the panel may already exist. A loading status is passed to the
    // current panel, and later panels copy _fullScreenAdLoading.
    requestFullScreenAds();
}

void MovieDetailsViewController::setupAppearance() {
    if (_actionsView) setRightNavigationItemWithView(*this, _actionsView);
    updateFavoritesButton();
    auto grid = collectionView();
    if (!grid) return;
    grid->setAlwaysBounceVertical(true);
    if (auto header = headerView()) {
        // The info block is added to the grid itself, so it scrolls with the content. The section
        // header's reference height reserves room for it.
        grid->addSubview(header);
        header->setWidth(grid->width());
    }
    updateBottomInset();
}

// ---- the info block ----

std::string MovieDetailsViewController::imdbRatingText(std::optional<double> rating) {
    // The rating goes through float before kIMDBRatingFormat formats it. A missing rating, or a
    // value of 0 or less, gives an empty string.
    const double value = static_cast<double>(static_cast<float>(rating.value_or(0)));
    return value > 0 ? fmt::sprintf(kIMDBRatingFormat, value) : std::string();
}

void MovieDetailsViewController::fillMovieData() {
    // This runs again after each saved refresh. The spinner runs until the poster load's
    // completion block fires, whatever the result.
    if (!_movieArtwork) return;
    const auto& movie = *_movieArtwork;
    if (auto spinner = indicatorView()) spinner->startAnimating();
    if (auto poster = posterImageView()) {
        auto weak = weakScreen<MovieDetailsViewController>();
        setImageWithURL(
            poster, movie.posterURL(), nullptr,
            [weak](std::shared_ptr<UIImage>, std::optional<NSError>, SDImageCacheType, bool, const std::string&) {
                auto self = weak.lock();
                if (!self) return;
                if (auto spinner = self->indicatorView()) spinner->stopAnimating();
            });
    }
    if (auto label = movieTitleLabel()) label->setText(movie.title());
    if (auto label = yearLabel()) label->setText(movie.year());
    if (auto label = genresLabel()) label->setText(movie.genres());
    if (auto label = imdbLabel()) {
        auto rating = movie.imdbRating();
        label->setText(imdbRatingText(rating ? std::optional<double>(*rating) : std::nullopt));
    }
    fillDescription();
    if (auto trailer = trailerButton()) {
        // The button fades out when the trailer id is missing or empty.
        const bool hasTrailer = !movie.trailerId().value_or("").empty();
        UIView::animateWithDuration(kTrailerFadeDuration,
                                    [trailer, hasTrailer] { trailer->setAlpha(hasTrailer ? 1 : 0); });
    }
    auto weak = weakScreen<MovieDetailsViewController>();
    // The recommendations come back through recommendationsArrived.
    movie.recommendedMoviesWithResultBlock([weak](std::vector<NSManagedObjectID> ids) {
        if (auto self = weak.lock()) self->recommendationsArrived(std::move(ids));
    });
}

void MovieDetailsViewController::recommendationsArrived(std::vector<NSManagedObjectID> ids) {
    // The section count can change between 0 and 1, so the inset is recomputed after the reload.
    _recommendedMoviesIds = std::move(ids);
    if (auto grid = collectionView()) grid->reloadData();
    updateBottomInset();
}

void MovieDetailsViewController::updateBottomInset() {
    auto grid = collectionView();
    auto header = headerView();
    if (!grid || !header) return;
    // Without a section the grid has no content below the info block, which
    // is taller than the screen: the inset lets it scroll to the block's end.
    auto inset = grid->contentInset();
    // For example, with no recommendations, a block ending at 600 and a banner area of 50, the
    // inset is 650. With recommendations it is only 50, since the section header already reserves
    // the block's height.
    inset.bottom =
        (numberOfSectionsInCollectionView(*grid) == 0 ? header->bottom() : 0) + AdsPlaceholderView::bannerAreaHeight();
    grid->setContentInset(inset);
}

// ---- the detail sync ----

void MovieDetailsViewController::updateMovieData() {
    if (!_movieArtwork) return;
    const auto movieId = _movieArtwork->remoteId();
    // When the cache is current the network is skipped, and only the panel is rebuilt.
    if (!UpdateCacheManager::needUpdateForMovieId(movieId)) {
        PLog(nibName().value_or("MovieDetailsViewController"), "{}", kCachedInfoMessage);
        refreshVideoLanguages();
        return;
    }
    // The flag is set before the request so the loading view shows while it runs.
    _detailsRefreshRunning = true;
    updateLoadingView();
    auto weak = weakScreen<MovieDetailsViewController>();
    DataSynchronizer::shared()->getMovieDetailsWithId(
        movieId, [weak](std::optional<nlohmann::json> answer, std::optional<NSError>) {
            auto self = weak.lock();
            // A screen gone before the answer imports nothing.
            if (!self || !self->_movieArtwork) return;
            auto finish = [](MovieDetailsViewController& screen) {
                screen._detailsRefreshRunning = false;
                screen.updateLoadingView();
            };
            // With no answer, loading ends and the panel is rebuilt from the stored data. The
            // movie is not marked updated, so the next opening asks again.
            if (!answer) {
                finish(*self);
                self->refreshVideoLanguages();
                return;
            }
            // The id is read from the artwork again and passed to the save and to the cache mark.
            const auto id = self->_movieArtwork->remoteId();
            // The save reports through its callback. Only then does loading end and the labels and
            // panel refill from the saved data.
            DataManager::shared()->saveMovieDetails(id, *answer, [weak, finish, id](bool success) {
                auto self = weak.lock();
                if (!self) return;
                finish(*self);
                self->fillMovieData();
                self->refreshVideoLanguages();
                // A failed import is asked for again at the next opening.
                if (success) UpdateCacheManager::movieUpdated(id);
            });
        });
}

// ---- the panel and the loading view ----

void MovieDetailsViewController::refreshVideoLanguages() {
    // The old panel's view is removed and its delegate cleared before it is replaced, so the
    // container holds one panel and the old one sends no more callbacks.
    if (_videoUnitViewController) {
        if (_videoUnitViewController->isViewLoaded()) _videoUnitViewController->view()->removeFromSuperview();
        _videoUnitViewController->setDelegate({});
        _videoUnitViewController.reset();
    }
    _videoUnitViewController =
        VideoUnitController::controllerWithVideoUnit(_movieArtwork ? _movieArtwork->movieVideoUnit() : nullptr);
    // If the factory returns null, no panel is shown.
    if (!_videoUnitViewController) return;
    _videoUnitViewController->setDelegate(weakScreen<MovieDetailsViewController>());
    // A panel built while the ad still loads is gated like the one before it.
    _videoUnitViewController->setWaitForFullScreenBunnerLoading(_fullScreenAdLoading);
    if (auto container = videoInfoContainerView()) {
        auto panelView = _videoUnitViewController->view();
        // The panel is centred horizontally and clamped at x 0. For example, a container 320 wide
        // and a panel 300 wide give x 10, and a panel 400 wide gives x 0.
        panelView->setFrame(CGRectMake(std::max<CGFloat>(0, (container->width() - panelView->width()) / 2), 0,
                                       panelView->width(), panelView->height()));
        container->addSubview(panelView);
    }
}

void MovieDetailsViewController::showLoadingView(bool show) {
    // Records what is shown and disables the action buttons while loading shows.
    _loadingViewShown = show;
    if (show)
        showActivityIndicatorAnimated(*this, true, view());
    else
        hideActivityIndicatorAnimated(*this, true);
    if (_actionsView) _actionsView->setUserInteractionEnabled(!show);
}

void MovieDetailsViewController::updateLoadingView() {
    // For example, if the refresh has finished but an action was refused and the ad is still
    // loading, the view stays shown. showLoadingView runs only when the wanted state changes.
    const bool wanted = _detailsRefreshRunning || (_refusedWhileAdLoads && _fullScreenAdLoading);
    if (wanted != _loadingViewShown) showLoadingView(wanted);
}

void MovieDetailsViewController::requestFullScreenAds() {
    auto weak = weakScreen<MovieDetailsViewController>();
    // A loading status gates the panel. Any other status ends the wait for the ad.
    AdsManager::shared()->showFullScreenBannerWithBlock([weak](FullScreenBannerStatus status) {
        auto self = weak.lock();
        if (!self) return;
        if (status == FullScreenBannerStatusLoading) {
            self->_fullScreenAdLoading = true;
            if (self->_videoUnitViewController) self->_videoUnitViewController->setWaitForFullScreenBunnerLoading(true);
            return;
        }
        self->fullScreenAdEnded();
    });
}

void MovieDetailsViewController::fullScreenAdEnded() {
    // Both flags are cleared and the panel gate is released, so loading can hide unless a refresh
    // is still running.
    _fullScreenAdLoading = false;
    _refusedWhileAdLoads = false;
    if (_videoUnitViewController) _videoUnitViewController->setWaitForFullScreenBunnerLoading(false);
    updateLoadingView();
}

bool MovieDetailsViewController::respondsTo(VideoUnitControllerDelegateMethod method) const {
    // Only these two delegate methods are reported as implemented.
    return method == VideoUnitControllerDelegateMethod::ActionWasTriggeredButDeprecatedForNow ||
           method == VideoUnitControllerDelegateMethod::CanReportAboutProblems;
}

void MovieDetailsViewController::actionWasTriggeredButDeprecatedForNow() {
    // Held until the ad's final status, which always comes.
    _refusedWhileAdLoads = true;
    updateLoadingView();
}

// ---- actions ----

void MovieDetailsViewController::favoritesButtonClicked() {
    if (!_movieArtwork) return;
    std::string toast;
    // A missing inFavorites value counts as not in favourites, so the tap adds the movie.
    if (_movieArtwork->inFavorites().value_or(false)) {
        _movieArtwork->removeFromFavorites();
        toast = kRemovedFromLibraryToast;
    } else {
        _movieArtwork->addToFavorites();
        toast = kAddedToLibraryToast;
    }
    updateFavoritesButton();
    NotificationManager::addNotification(toast);
}

void MovieDetailsViewController::watchTrailerButtonClicked() {
    if (!_movieArtwork) return;
    // The button stays disabled until the trailer's completion block runs, so a second tap cannot
    // start another trailer meanwhile.
    if (auto trailer = trailerButton()) trailer->setEnabled(false);
    auto weak = weakScreen<MovieDetailsViewController>();
    PlayTrailerManager::playTrailerWithId(_movieArtwork->trailerId().value_or(""), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto trailer = self->trailerButton()) trailer->setEnabled(true);
    });
}

std::string MovieDetailsViewController::sharingText() const {
    // Without an artwork or title, the message is formatted with an empty title.
    return formatSharingMessage(kMovieSharingMessage, _movieArtwork ? _movieArtwork->title().value_or("") : "",
                                deviceWord());
}

std::optional<std::string> MovieDetailsViewController::reportProblemURL() const {
    const auto id = _movieArtwork ? _movieArtwork->remoteId() : std::nullopt;
    // The values fill the placeholders in order: kReportArtworkType, the movie id (empty when
    // there is none), then the app version. DataSynchronizer then resolves the path.
    const auto path = movieDetailsFillPlaceholders(
        kReportProblemArtworkPath,
        {kReportArtworkType, id ? std::to_string(*id) : std::string(), appVersion(NSBundle::mainBundle())});
    return DataSynchronizer::shared()->actualURLforPath(path);
}

// ---- the "See Also" grid ----

long MovieDetailsViewController::numberOfSectionsInCollectionView(UICollectionView&) {
    // With the list unset or empty there is no section. This also tells updateBottomInset to add
    // the block's height to the inset.
    return _recommendedMoviesIds && !_recommendedMoviesIds->empty() ? 1 : 0;
}

long MovieDetailsViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
    return _recommendedMoviesIds ? static_cast<long>(_recommendedMoviesIds->size()) : 0;
}

std::shared_ptr<UICollectionViewCell> MovieDetailsViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIListCollectionViewCell::reuseIdentifier(), indexPath));
    // An index outside the list returns the dequeued cell unchanged. The same happens when the
    // artwork can no longer be found.
    if (!cell || !_recommendedMoviesIds || indexPath.row < 0 ||
        indexPath.row >= static_cast<long>(_recommendedMoviesIds->size()))
        return cell;
    if (auto movie = ArtworkEntity::artworkWithMOId((*_recommendedMoviesIds)[static_cast<std::size_t>(indexPath.row)]))
        cell->reloadWithArtwork(*movie, AppearanceManager::helveticaNeueLightFontOfSize(seeAlsoTitleFontSize()));
    return cell;
}

std::shared_ptr<UICollectionReusableView>
MovieDetailsViewController::collectionViewViewForSupplementaryElementOfKindAtIndexPath(UICollectionView& grid,
                                                                                       const std::string& kind,
                                                                                       const NSIndexPath& indexPath) {
    auto header =
        std::dynamic_pointer_cast<UICollectionMovieDetailsHeaderView>(grid.dequeueReusableSupplementaryViewOfKind(
            kind, UICollectionMovieDetailsHeaderView::reuseIdentifier(), indexPath));
    if (header) header->updateHeaderText("SEE ALSO");
    return header;
}

std::optional<CGSize> MovieDetailsViewController::collectionViewLayoutReferenceSizeForHeaderInSection(
    UICollectionView&, UICollectionViewLayout&, long) {
    auto header = headerView();
    // The height reserves the info block plus extra space, so "See Also" starts below the block
    // that sits over the grid.
    return CGSizeMake(0, (header ? header->height() : 0) + seeAlsoHeaderExtraHeight());
}

std::vector<std::shared_ptr<UIViewController>> MovieDetailsViewController::stackReplacedBy(
    const std::vector<std::shared_ptr<UIViewController>>& stack, const std::shared_ptr<UIViewController>& screen) {
    // Keeps only the root and the new screen. For example, [list, A, B] with C gives [list, C], so
    // browsing recommendations never deepens the stack. An empty stack gives only the screen.
    std::vector<std::shared_ptr<UIViewController>> out;
    if (!stack.empty()) out.push_back(stack.front());
    if (screen) out.push_back(screen);
    return out;
}

void MovieDetailsViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&,
                                                                        const NSIndexPath& indexPath) {
    // Ignores an index that lies outside the recommendation list.
    if (!_recommendedMoviesIds || indexPath.row < 0 ||
        indexPath.row >= static_cast<long>(_recommendedMoviesIds->size()))
        return;
    auto movie = ArtworkEntity::artworkWithMOId((*_recommendedMoviesIds)[static_cast<std::size_t>(indexPath.row)]);
    if (!movie) return;
    auto details = detailsControllerForArtwork(movie);
    auto navigation = navigationController();
    if (!details || !navigation) return;
    navigation->setViewControllers(stackReplacedBy(navigation->viewControllers(), details), true);
}

bool MovieDetailsViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // The outlet names have to match the nib's keys exactly. An object of the wrong type stores
    // null but is still reported as handled, and an unknown name goes to the base class.
    auto view = [&object] { return std::dynamic_pointer_cast<UIView>(object); };
    auto label = [&object] { return std::dynamic_pointer_cast<UILabel>(object); };
    if (name == "actionsView") {
        _actionsView = view();
    } else if (name == "favoritesButton") {
        _favoritesButton = std::dynamic_pointer_cast<UIButton>(object);
    } else if (name == "headerView") {
        _headerView = view();
    } else if (name == "posterContrainerView") {
        _posterContrainerView = view();
    } else if (name == "posterImageView") {
        _posterImageView = std::dynamic_pointer_cast<UIImageView>(object);
    } else if (name == "indicatorView") {
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
    } else if (name == "trailerButton") {
        _trailerButton = std::dynamic_pointer_cast<TrailerButton>(object);
    } else if (name == "videoInfoContainerView") {
        _videoInfoContainerView = view();
    } else if (name == "movieTitleLabel") {
        _movieTitleLabel = label();
    } else if (name == "yearLabel") {
        _yearLabel = label();
    } else if (name == "genresLabel") {
        _genresLabel = label();
    } else if (name == "imdbLabel") {
        _imdbLabel = label();
    } else if (name == "collectionView") {
        _collectionView = std::dynamic_pointer_cast<UICollectionView>(object);
    } else {
        return UIViewControllerExtended::setOutlet(name, object);
    }
    return true;
}

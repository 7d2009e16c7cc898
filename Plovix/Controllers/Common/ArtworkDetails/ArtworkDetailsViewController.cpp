/*
 * Implements the details screen shared by shows and music artists. The screen owns an
 * NSFetchedResultsController over the artwork's video units, built from FilterManager's predicate
 * and sort and pointed again at the data when the group changes. Its content-change callback and
 * every header fill reload the collection view. viewDidLoad sets up the grid, fills the header and
 * starts a refresh of the active group. The refresh asks DataSynchronizer for details and gives
 * the answer to DataManager to import. Only after a successful import does it mark
 * UpdateCacheManager. A counter of pending requests keeps the loading overlay up until the last
 * one ends. Device subclasses override the header, favourites and margin hooks.
 */
#include "Controllers/Common/ArtworkDetails/ArtworkDetailsViewController.h"

#include <fmt/format.h>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Categories/UIViewController+NavigationItems.h"
#include "Constants/ServerConstants.h"
#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"
#include "CoreData/Categories/NSManagedObject+FetchedResultsController.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/NSBundle.h"
#include "Managers/DataManager.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/FilterManager.h"
#include "Managers/SharingManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Services/ImageLoader/UIImageView+WebCache.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "Utilities/NotificationManager.h"
#include "Views/UIVideoUnitCell.h"

namespace {

// Each "%@" of the format takes the next value.
std::string detailsFillPlaceholders(std::string_view format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%@" with no value left is dropped, and a '%' not followed by '@' is copied as it is.
        // Example: "a/%@/b/%@" with {"tv"} gives "a/tv/b/".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < values.size()) out += values[next++];
            // Steps past the '@' so it is not copied.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

ArtworkDetailsViewController::ArtworkDetailsViewController(std::string nibName, std::shared_ptr<ArtworkEntity> artwork)
    : UIViewControllerExtended(std::move(nibName)), _artwork(std::move(artwork)) {}

ArtworkDetailsViewController::~ArtworkDetailsViewController() {
    // The query and the grid are unhooked from the screen before it goes, so neither calls back
    // into it.
    if (_fetchedResultsController) _fetchedResultsController->setDelegate({});
    if (auto grid = collectionView()) {
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        grid->setDataSource({});
    }
}

// ---- data rules ----

std::string ArtworkDetailsViewController::videoGroupTitle(ArtworkType type, std::optional<std::int64_t> groupNumber) {
    // Example: a show with group 2 gives "SEASON 2"; a show with no group gives "SEASON".
    if (type == ArtworkTypeTVShow) return groupNumber ? fmt::format("{} {}", "SEASON", *groupNumber) : "SEASON";
    if (type == ArtworkTypeMusic) return ArtworkEntity::musicGroupTitle(groupNumber);
    return "";
}

std::vector<std::int64_t> ArtworkDetailsViewController::videoGroupNumbers(const ArtworkEntity& artwork) {
    std::vector<std::int64_t> numbers;
    // Counts down, so the highest season is listed first. Example: seasonsCount 3 with a season 0
    // gives {3, 2, 1, 0}. With no count there are no numbered seasons, and at most 0 is listed.
    for (std::int64_t n = artwork.seasonsCount().value_or(0); n >= 1; --n) numbers.push_back(n);
    if (artwork.hasZeroSeason().value_or(false)) numbers.push_back(0);
    return numbers;
}

std::optional<CGRect> ArtworkDetailsViewController::stretchedBannerFrame(CGFloat restingBannerHeight,
                                                                         CGFloat contentOffsetY, CGFloat width) {
    // The pull is positive when the grid is dragged past its top. Example: a resting height of
    // 200, an offset of -100 and a width of 320 give a pull of 100, above 64, so the frame is (0,
    // -36, 320, 236).
    const CGFloat pull = -contentOffsetY;
    if (pull <= kBannerStretchPull) return std::nullopt;
    return CGRectMake(0, contentOffsetY + kBannerStretchPull, width, restingBannerHeight + pull - kBannerStretchPull);
}

ArtworkType ArtworkDetailsViewController::artworkType() const {
    // Without an artwork the type is movie, which the group title and the refresh both ignore.
    return _artwork ? artworkTypeFrom(_artwork->type()) : ArtworkTypeMovie;
}

// A missing banner address and an empty one both mean no banner.
bool ArtworkDetailsViewController::hasBanner() const { return _artwork && !_artwork->bannerURL().value_or("").empty(); }

// ---- opening ----

void ArtworkDetailsViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    if (auto grid = collectionView()) {
        // Registration comes before the fetch setup and the header fill, because their reloads
        // dequeue cells by this identifier.
        grid->registerClass(
            [](CGRect frame) -> std::shared_ptr<UICollectionReusableView> { return UIVideoUnitCell::create(frame); },
            UIVideoUnitCell::reuseIdentifier());
    }
    // The query must exist before fillArtworkData reloads the grid, or the grid shows no items.
    initFetchedResultsController();
    fillArtworkData();
    updateArtwrokData();
}

void ArtworkDetailsViewController::setupAppearance() {
    if (_actionsView) setRightNavigationItemWithView(*this, _actionsView);
    updateFavoritesButton();
    auto grid = collectionView();
    if (!grid) return;
    if (grid->emptyResultLabel()) grid->emptyResultLabel()->setText(std::string(kNoVideosText));
    grid->setAlwaysBounceVertical(true);
    if (auto header = headerView()) {
        // The header scrolls with the grid.
        grid->addSubview(header);
        // Only the width is taken from the grid; the header's origin and height stay as the nib
        // set them.
        auto frame = header->frame();
        frame.size.width = grid->bounds().size.width;
        header->setFrame(frame);
    }
}

// ---- grid ----

void ArtworkDetailsViewController::initFetchedResultsController() {
    // With no artwork there is no query, and the grid reports zero items.
    if (!_artwork) return;
    auto filters = FilterManager::shared();
    _fetchedResultsController = newFetchedResultsControllerWithPredicate<VideoUnitEntity>(
        filters->videoUnitsPredicateForArtwork(_artwork), std::nullopt,
        filters->videoUnitsSortDescriptorsForArtwork(_artwork));
    // Making the screen the delegate is what lets controllerDidChangeContent reload the grid when
    // the stored units change.
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate(
            std::static_pointer_cast<ArtworkDetailsViewController>(sharedController()));
}

void ArtworkDetailsViewController::updateFetchedResultsController() {
    // Builds the query first if none exists yet; it is then fetched like an existing one.
    if (!_fetchedResultsController) initFetchedResultsController();
    if (!_fetchedResultsController || !_artwork) return;
    auto filters = FilterManager::shared();
    // The existing request is changed in place, keeping the delegate link. Its predicate and sort
    // are read again so they follow the artwork as it is now, for example a newly chosen group.
    auto& request = _fetchedResultsController->mutableFetchRequest();
    request.setPredicate(filters->videoUnitsPredicateForArtwork(_artwork));
    request.setSortDescriptors(filters->videoUnitsSortDescriptorsForArtwork(_artwork));
    std::optional<NSError> error;
    // A fetch that returns false, or returns true but reports an error, leaves the grid showing
    // its old rows.
    if (!_fetchedResultsController->performFetch(&error) || error) return;
    reloadGrid();
}

std::shared_ptr<VideoUnitEntity> ArtworkDetailsViewController::videoUnitAtIndexPath(
    const NSIndexPath& indexPath) const {
    if (!_fetchedResultsController) return nullptr;
    // Null when there is no query or when the object at that path is not a VideoUnitEntity.
    return std::dynamic_pointer_cast<VideoUnitEntity>(_fetchedResultsController->objectAtIndexPath(indexPath));
}

void ArtworkDetailsViewController::reloadGrid() {
    if (auto grid = collectionView()) grid->reloadData();
}

long ArtworkDetailsViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
    // Counts every fetched object and ignores the section, since the grid has a single section.
    return _fetchedResultsController ? static_cast<long>(_fetchedResultsController->fetchedObjects().size()) : 0;
}

std::shared_ptr<UICollectionViewCell> ArtworkDetailsViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<UIVideoUnitCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIVideoUnitCell::reuseIdentifier(), indexPath));
    // The cell is filled only when both a cell and a unit exist; it is returned either way.
    if (auto unit = videoUnitAtIndexPath(indexPath); cell && unit) cell->reloadWithVideoUnit(*unit);
    return cell;
}

void ArtworkDetailsViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&,
                                                                          const NSIndexPath& indexPath) {
    auto unit = videoUnitAtIndexPath(indexPath);
    auto navigation = navigationController();
    if (!unit || !navigation) return;
    // The popup's completion block does nothing.
    VideoUnitPopupViewController::showOnViewController(*navigation, unit, [] {});
}

void ArtworkDetailsViewController::controllerDidChangeContent(NSFetchedResultsController&) { reloadGrid(); }

// ---- header ----

void ArtworkDetailsViewController::fillArtworkData() {
    if (!_artwork) return;
    if (hasBanner()) {
        auto banner = bannerImageView();
        auto spinner = indicatorView();
        // The spinner runs until the download callback fires, whether or not an image came back.
        if (spinner) spinner->startAnimating();
        if (banner) {
            // The callback holds the banner and spinner weakly, so a late download keeps no views
            // of a closed screen alive.
            std::weak_ptr<UIImageView> weakBanner = banner;
            std::weak_ptr<UIActivityIndicatorView> weakSpinner = spinner;
            setImageWithURL(banner, _artwork->bannerURL(), nullptr,
                            [weakBanner, weakSpinner](std::shared_ptr<UIImage> image, std::optional<NSError>,
                                                      SDImageCacheType, bool, const std::string&) {
                                if (auto s = weakSpinner.lock()) s->stopAnimating();
                                // A downloaded image is left as the loader set it; only a failed
                                // download falls back to the bundled no-image banner.
                                if (image) return;
                                if (auto b = weakBanner.lock())
                                    b->setImage(UIImage::imageNamed(std::string(kBannerNoImageName)));
                            });
        }
    }
    if (auto label = artworkTitleLabel()) label->setText(_artwork->title().value_or(""));
    if (auto label = artworkCategoriesLabel()) label->setText(_artwork->genres());
    // The device hooks run after the labels are filled, and the grid reloads last.
    refreshHeader();
    updateFavoritesButton();
    updateVideoGroupButton();
    reloadGrid();
}

// ---- favourites ----

void ArtworkDetailsViewController::favoritesButtonClicked() {
    if (!_artwork) return;
    std::string_view toast;
    // A missing favourites flag counts as not in favourites, so the tap adds the artwork.
    if (_artwork->inFavorites().value_or(false)) {
        _artwork->removeFromFavorites();
        toast = kRemovedFromLibraryToast;
    } else {
        _artwork->addToFavorites();
        toast = kAddedToLibraryToast;
    }
    updateFavoritesButton();
    NotificationManager::addNotification(std::string(toast));
}

// ---- groups ----

void ArtworkDetailsViewController::updateVideoGroupButton() {
    auto button = groupSelectorButton();
    if (!button || !_artwork) return;
    // Music titles come from ArtworkEntity::musicGroupTitle. Types other than show and music leave
    // the button's title empty.
    button->setTitle(videoGroupTitle(artworkType(), _artwork->activeGroupNumber()));
    auto frame = button->frame();
    const CGFloat width = isViewLoaded() ? view()->bounds().size.width : 0;
    // Example: a view 320 wide, a margin of 8 and a button 100 wide give x = 212. Before the view
    // loads, the width counts as 0.
    frame.origin.x = width - groupButtonRightMargin() - frame.size.width;
    button->setFrame(frame);
}

void ArtworkDetailsViewController::selectVideoGroupNumber(std::optional<std::int64_t> groupNumber) {
    if (!_artwork) return;
    _artwork->setViewedGroupNumber(groupNumber);
    // Through to the file before the refresh starts, so the group survives a
    // kill and the import finds it. A refused save (the store logs it) leaves
    // the title as the file has it.
    if (!MR_saveOnlySelfAndWait(MR_defaultContext())) MR_defaultContext()->refreshObject(_artwork, false);
    // The button shows the new group first, then the refresh asks for that group's data, and then
    // the query is pointed at it so the grid lists its units.
    updateVideoGroupButton();
    updateArtwrokData();
    updateFetchedResultsController();
}

// ---- refresh ----

void ArtworkDetailsViewController::updateArtwrokData() {
    if (!_artwork) return;
    auto group = _artwork->activeGroupNumber();
    // An artwork with no active group has nothing to refresh.
    if (!group) return;
    refreshVideoGroup(*group);
}

void ArtworkDetailsViewController::refreshVideoGroup(std::int64_t groupNumber) {
    const auto type = artworkType();
    const auto remoteId = _artwork->remoteId();
    const bool show = type == ArtworkTypeTVShow;
    if (!show && type != ArtworkTypeMusic) return;
    // UpdateCacheManager judges freshness per remote id and group. A fresh group sends no request
    // and shows no overlay.
    const bool due = show ? UpdateCacheManager::needUpdateForTVShowId(remoteId, groupNumber)
                          : UpdateCacheManager::needUpdateForArtistId(remoteId, groupNumber);
    if (!due) return;

    // Counted before the overlay shows. Each callback path that still reaches the screen calls
    // finishRefresh exactly once to balance this.
    ++_pendingRefreshes;
    showLoadingView(true);
    // A show's refresh ends with its screen; an artist's keeps the screen
    // until its import has completed.
    auto self = std::static_pointer_cast<ArtworkDetailsViewController>(sharedController());
    std::weak_ptr<ArtworkDetailsViewController> weak = self;
    // For a show, strong stays null and only weak can reach the screen. For an artist, strong
    // keeps the screen alive through both callbacks.
    std::shared_ptr<ArtworkDetailsViewController> strong = show ? nullptr : self;

    // Runs after the import. The count drops and the header refills whether or not the import
    // succeeded. Only success marks the group, so a failed import leaves the group due for
    // refresh.
    auto imported = [weak, strong, show, remoteId, groupNumber](bool success) {
        auto screen = strong ? strong : weak.lock();
        if (!screen) return;
        screen->finishRefresh();
        screen->fillArtworkData();
        if (!success) return;
        if (show)
            UpdateCacheManager::tvShowUpdated(remoteId, groupNumber);
        else
            UpdateCacheManager::artistInfoUpdated(remoteId, groupNumber);
    };
    auto answered = [weak, strong, show, remoteId, groupNumber, imported](std::optional<nlohmann::json> answer,
                                                                          std::optional<NSError>) {
        auto screen = strong ? strong : weak.lock();
        if (!screen) return;
        // With no answer the error is not examined; the refresh ends without an import and without
        // marking the group.
        if (!answer) {
            screen->finishRefresh();
            return;
        }
        if (show)
            DataManager::shared()->saveShowDetails(remoteId, groupNumber, *answer, imported);
        else
            DataManager::shared()->saveArtistDetails(remoteId, groupNumber, *answer, imported);
    };
    // remoteId and groupNumber are the values read when the request starts, and both callbacks
    // carry those same values.
    if (show)
        DataSynchronizer::shared()->getShowDetailsWithId(remoteId, groupNumber, answered);
    else
        DataSynchronizer::shared()->getArtisDetailsWithId(remoteId, groupNumber, answered);
}

void ArtworkDetailsViewController::finishRefresh() {
    // The guard keeps an extra call from taking the count below zero.
    if (_pendingRefreshes > 0) --_pendingRefreshes;
    // Another group's request may still run: its overlay stays.
    if (_pendingRefreshes == 0) showLoadingView(false);
}

void ArtworkDetailsViewController::showLoadingView(bool show) {
    if (show) {
        // The overlay needs a loaded view; before loading, only the actions view's touches are
        // blocked.
        if (isViewLoaded()) showActivityIndicatorAnimated(*this, true, view());
    } else {
        hideActivityIndicatorAnimated(*this, true);
    }
    // Touches are turned off while the overlay shows and turned back on when it hides.
    if (_actionsView) _actionsView->setUserInteractionEnabled(!show);
}

// ---- sharing and report ----

std::string ArtworkDetailsViewController::sharingMessage(std::string_view device) const {
    // Music artworks get the music text; shows and every other type get the show text.
    const auto format = artworkType() == ArtworkTypeMusic ? kMusicSharingMessage : kShowSharingMessage;
    // An artwork with no title fills in an empty string.
    return formatSharingMessage(format, _artwork ? _artwork->title().value_or("") : "", std::string(device));
}

void ArtworkDetailsViewController::shareBy(long index, std::string_view device) const {
    // Any index outside 0 to 2 sends nothing.
    if (index < 0 || index > 2) return;
    SharingManager::shared()->shareByIndex(index, sharingMessage(device));
}

std::optional<std::string> ArtworkDetailsViewController::reportProblemURLString() const {
    // A missing artwork or remote id leaves the id part of the path empty.
    const auto id = _artwork && _artwork->remoteId() ? std::to_string(*_artwork->remoteId()) : std::string();
    // The path's placeholders are filled in order with "tv", the id and the app version; any extra
    // placeholder is dropped.
    const auto path =
        detailsFillPlaceholders(kReportProblemArtworkPath, {"tv", id, appVersion(NSBundle::mainBundle())});
    // DataSynchronizer puts the server root in front of the path and decides when there is none.
    return DataSynchronizer::shared()->actualURLforPath(path);
}

// ---- outlets ----

void ArtworkDetailsViewController::connectGrid(const std::shared_ptr<UIResponder>& owner, UICollectionView& grid) {
    // Only an owner that is this screen type is bound, and the grid holds it weakly.
    auto screen = std::dynamic_pointer_cast<ArtworkDetailsViewController>(owner);
    if (!screen) return;
    grid.setDataSource(std::weak_ptr<UICollectionViewDataSource>(screen));
    grid.setDelegate(std::weak_ptr<UICollectionViewDelegate>(screen));
}

// Each name is matched in turn. A failed cast stores null, and the name still counts as handled.
bool ArtworkDetailsViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "actionsView") {
        _actionsView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "favoritesButton") {
        _favoritesButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "infoButton") {
        _infoButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "headerView") {
        _headerView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "bannerImageView") {
        _bannerImageView = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    if (name == "indicatorView") {
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
        return true;
    }
    if (name == "detailsView") {
        _detailsView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "artworkTitleLabel") {
        _artworkTitleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "artworkCategoriesLabel") {
        _artworkCategoriesLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "groupSelectorButton") {
        _groupSelectorButton = std::dynamic_pointer_cast<VideoGroupSelectorButton>(object);
        return true;
    }
    if (name == "collectionView") {
        _collectionView = std::dynamic_pointer_cast<UICollectionViewWithNoData>(object);
        return true;
    }
    // Names not listed here go to the base class.
    return UIViewControllerExtended::setOutlet(name, object);
}

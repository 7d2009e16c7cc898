/*
 * Shows the update news of the selected kind in a grid, with a two-segment Movies / TV Shows
 * switch in the navigation bar. reladData asks NewsManager for the rows as JSON and refreshes both
 * segments' badge counts. viewDidLoad, a segment change and the updates-changed notification all
 * call it. The badge of the shown kind is reset when the user sees it; a notification arriving
 * while the screen is not appearing defers that reset to viewDidAppear. Selecting a row fetches
 * the stored artwork and pushes its details screen. updatesNib gives the nib contents with this
 * controller as the grid's data source and delegate.
 */
#include "Controllers/Common/Updates/UpdatesViewController.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Controllers/Common/TypeSwitch.h"
#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Factories/DetailsControllersFactory.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSNotificationCenter.h"
#include "Managers/AppearanceManager.h"
#include "Managers/NewsManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UINavigationController.h"
#include "Views/UIUpdatesCollectionViewCell.h"

UpdatesViewController::UpdatesViewController(std::string nibName) : UIViewControllerExtended(std::move(nibName)) {}

UpdatesViewController::~UpdatesViewController() {
    // Unregisters the observer and detaches the grid, in case the grid outlives this controller.
    NSNotificationCenter::defaultCenter().removeObserver(this, kUpdatesHaveBeenChanged);
    if (auto grid = collectionView()) {
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        grid->setDataSource({});
    }
}

// Receives the selected segment index, which this class uses as an ArtworkType value throughout.
// Other values leave the label's text as it is.
std::optional<std::string> UpdatesViewController::emptyTextForType(long long type) {
    switch (type) {
        case ArtworkTypeMovie:
            return "No updates for movies.";
        case ArtworkTypeTVShow:
            return "No updates for tv show";
        default:
            return std::nullopt;
    }
}

void UpdatesViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    if (auto grid = collectionView()) {
        grid->registerClass(
            [](CGRect frame) -> std::shared_ptr<UICollectionReusableView> {
                auto cell = UIUpdatesCollectionViewCell::create(frame);
                if (cell) cell->setFrame(frame);
                return cell;
            },
            UIUpdatesCollectionViewCell::reuseIdentifier());
    }
    // The block holds the controller weakly, and the destructor removes the observer.
    std::weak_ptr<UpdatesViewController> weak = std::static_pointer_cast<UpdatesViewController>(sharedController());
    NSNotificationCenter::defaultCenter().addObserver(this, std::string(kUpdatesHaveBeenChanged), nullptr,
                                                      [weak](const NSNotification&) {
                                                          if (auto self = weak.lock()) self->updatesHaveBeenChanged();
                                                      });
    // The first load: the screen is about to show the movies.
    resetShownBadge();
    reladData();
}

void UpdatesViewController::viewDidAppear(bool animated) {
    UIViewControllerExtended::viewDidAppear(animated);
    if (_resetWhenShown) {
        _resetWhenShown = false;
        resetShownBadge();
        // The badge reset deferred by updatesHaveBeenChanged, done now that the user sees the
        // list.
        reladData();
    }
}

void UpdatesViewController::setupAppearance() {
    // Matches the grid's top inset of the bar height.
    if (auto grid = collectionView()) grid->emptyResultLabel()->setTop(-kTypeSwitchBarHeight);
    auto self = std::static_pointer_cast<UpdatesViewController>(sharedController());
    setMenuButton(MenuBadgeButton::buttonWithTarget(self, &UpdatesViewController::leftDrawerButtonPressed));
    setLeftNavigationItemWithView(*this, menuButton());
    if (_actionsView) _actionsView->setBackgroundColor(UIColor::clearColor());
}

void UpdatesViewController::setupSegmentedControl(bool pad) {
    // Without the holder there is no control, and selectedType stays 0.
    if (!_actionsView) return;
    // On iPad the holder becomes the bar's title view; on iPhone it is the right item.
    if (pad)
        setTitleNavigationView(*this, _actionsView);
    else
        setRightNavigationItemWithView(*this, _actionsView);
    _segmentedControl = std::make_shared<QKSegmentedControl>();
    // The iPhone's badges stand out above the control.
    if (!pad) _segmentedControl->setClipsToBounds(false);
    _actionsView->addSubview(_segmentedControl);
    const auto& look = typeSwitchLook(pad);
    applyTypeSwitchLook(*_segmentedControl, look);
    if (!pad) _segmentedControl->setBagesColor(AppearanceManager::appYellowColor());
    // No target yet: the selection that the segments make reaches nobody,
    // the first load comes from viewDidLoad.
    _segmentedControl->setSegments(typeSwitchSegments({"Movies", "TV Shows"}));
    _segmentedControl->updateSelectedIndex(0);
    _segmentedControl->setTop(look.top);
    auto self = std::static_pointer_cast<UpdatesViewController>(sharedController());
    // From here on, each change the user makes runs segmentValueChanged.
    _segmentedControl->addTarget(self, &UpdatesViewController::segmentValueChanged, UIControlEventValueChanged);
}

ArtworkType UpdatesViewController::selectedType() const {
    // Type 0 when there is no control.
    return static_cast<ArtworkType>(_segmentedControl ? _segmentedControl->selectedIndex() : 0);
}

void UpdatesViewController::resetShownBadge() {
    NewsManager::shared()->resetUpdatesBadgeForArtworkType(selectedType());
}

void UpdatesViewController::updatesHaveBeenChanged() {
    // While a details screen covers this one the user does not see the new
    // news of the type: its count stays until the screen shows again.
    if (isAppearing())
        resetShownBadge();
    else
        _resetWhenShown = true;
    // The list reloads even while the screen is covered; only the badge reset waits.
    reladData();
}

void UpdatesViewController::reladData() {
    auto news = NewsManager::shared();
    if (_segmentedControl) {
        // Segment 0 gets the movie count and segment 1 the TV show count.
        _segmentedControl->updateBageCounter(news->storedMoviesBadgeCounter(), 0);
        _segmentedControl->updateBageCounter(news->storedTVShowsBadgeCounter(), 1);
    }
    // Captured so an answer that arrives late can be checked against the selection at that time.
    const ArtworkType requested = selectedType();
    std::weak_ptr<UpdatesViewController> weak = std::static_pointer_cast<UpdatesViewController>(sharedController());
    news->updatesDataSourceForArtworkType(requested, [weak, requested](const nlohmann::json& rows) {
        auto self = weak.lock();
        if (!self) return;
        // An answer for a type the user has left would show under the wrong segment.
        if (self->selectedType() != requested) return;
        auto grid = self->collectionView();
        // Scrolled to the top below the bar before reloading, so the new list starts at its first
        // row.
        if (grid) grid->setContentOffset(CGPointMake(0, -kTypeSwitchBarHeight), false);
        // An answer that is not an array leaves an empty list.
        self->_updates = rows.is_array() ? rows : nlohmann::json::array();
        if (grid) grid->reloadData();
    });
}

void UpdatesViewController::segmentValueChanged() {
    if (!_segmentedControl) return;
    auto grid = collectionView();
    // Only the two known kinds change the empty text.
    if (auto text = emptyTextForType(_segmentedControl->selectedIndex()); text && grid)
        grid->emptyResultLabel()->setText(*text);
    resetShownBadge();
    reladData();
}

void UpdatesViewController::openUpdateAtIndexPath(const NSIndexPath& indexPath) {
    // Only section 0, with a row inside the current list, opens anything.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<long>(_updates.size())) return;
    const auto& row = _updates[static_cast<std::size_t>(indexPath.row)];
    const auto& typeValue = lenient::member(row, "artworkType");
    const auto& idValue = lenient::member(row, "remoteId");
    // A row with either value null opens nothing.
    if (typeValue.is_null() || idValue.is_null()) return;
    const std::int64_t type = lenient::integerValue(typeValue), remoteId = lenient::integerValue(idValue);
    if (type != ArtworkTypeMovie && type != ArtworkTypeTVShow) return;
    // The artwork must already be stored under that remote id and type; otherwise nothing is
    // pushed.
    auto artwork =
        fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == remoteId && NSKeyPath("type") == type);
    if (!artwork) return;
    auto details = DetailsControllersFactory::detailsControllerWithArtwork(artwork);
    auto navigation = navigationController();
    // Pushed only when both the factory's controller and a navigation controller exist.
    if (details && navigation) navigation->pushViewController(details, true);
}

long UpdatesViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
    return static_cast<long>(_updates.size());
}

std::shared_ptr<UICollectionViewCell> UpdatesViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    // A dequeued cell of another class becomes null.
    auto cell = std::dynamic_pointer_cast<UIUpdatesCollectionViewCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIUpdatesCollectionViewCell::reuseIdentifier(), indexPath));
    // A row outside the list gets the cell without content.
    if (cell && indexPath.row >= 0 && indexPath.row < static_cast<long>(_updates.size()))
        cell->reloadWithUpdateItem(_updates[static_cast<std::size_t>(indexPath.row)]);
    return cell;
}

void UpdatesViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    openUpdateAtIndexPath(indexPath);
}

UINib::Contents UpdatesViewController::updatesNib(const std::shared_ptr<UIResponder>& owner, CGSize screen,
                                                  CGSize actions, std::shared_ptr<UICollectionViewLayout> layout) {
    // If the owner is not this class, the grid gets empty weak pointers and has no data source or
    // delegate.
    auto screenController = std::dynamic_pointer_cast<UpdatesViewController>(owner);
    return typeSwitchScreenNib(std::weak_ptr<UICollectionViewDataSource>(screenController),
                               std::weak_ptr<UICollectionViewDelegate>(screenController), screen, actions,
                               std::move(layout));
}

bool UpdatesViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "collectionView") {
        _collectionView = std::dynamic_pointer_cast<UICollectionViewWithNoData>(object);
        return true;
    }
    // Kept strongly, since the holder is a top-level object outside the view tree until
    // setupSegmentedControl places it.
    if (name == "actionsView") {
        _actionsView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}

/*
 * Shows the favourites of one artwork type in a grid that is fed by a fetched results controller.
 * setupSegmentedControl adds the switch's target before it sets the segments, so the first
 * selection runs segmentValueChanged, which builds the fetch. Each later switch change changes
 * that fetch's request in place and fetches again. The fetch reports changes through
 * controllerDidChangeContent, which reloads the grid. The grid reads its count and items straight
 * from the fetched objects, and tapping an item pushes a details screen onto the navigation stack.
 */
#include "Controllers/Common/Library/LibraryViewController.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Controllers/Common/TypeSwitch.h"
#include "CoreData/Categories/NSManagedObject+FetchedResultsController.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Factories/DetailsControllersFactory.h"
#include "Managers/FilterManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UINavigationController.h"
#include "Views/UIListCollectionViewCell.h"

LibraryViewController::LibraryViewController(std::string nibName) : UIViewControllerExtended(std::move(nibName)) {}

LibraryViewController::~LibraryViewController() {
    // The fetch controller can outlive this screen, so its delegate link is cleared here. The grid
    // is held weakly, so it is only touched if it still exists.
    if (_fetchedResultsController) _fetchedResultsController->setDelegate({});
    if (auto grid = collectionView()) {
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        grid->setDataSource({});
    }
}

// The switch index is compared with the ArtworkType values, so the segment order Movies, TV Shows,
// Music has to match them. Any other index gives nullopt, and segmentValueChanged then leaves the
// previous empty text in place.
std::optional<std::string> LibraryViewController::emptyTextForType(long long type) {
    switch (type) {
        case ArtworkTypeMovie:
            return "Your movie collection is empty.";
        case ArtworkTypeTVShow:
            return "Your tv show collection is empty.";
        case ArtworkTypeMusic:
            return "Your music collection is empty.";
        default:
            return std::nullopt;
    }
}

void LibraryViewController::viewDidLoad() {
    // The base builds the switch in setupAppearance, which runs the first fetch.
    UIViewControllerExtended::viewDidLoad();
    if (auto grid = collectionView()) {
        UIListCollectionViewCell::registerInCollectionView(*grid);
    }
}

void LibraryViewController::setupAppearance() {
    // The empty label moves up by the switch bar height, which matches the content offset of
    // -kTypeSwitchBarHeight that is set after each fetch.
    if (auto grid = collectionView()) grid->emptyResultLabel()->setTop(-kTypeSwitchBarHeight);
    if (_actionsView) _actionsView->setBackgroundColor(UIColor::clearColor());
    // Target actions need a shared pointer to this screen, and sharedController supplies it.
    auto self = std::static_pointer_cast<LibraryViewController>(sharedController());
    setMenuButton(MenuBadgeButton::buttonWithTarget(self, &LibraryViewController::leftDrawerButtonPressed));
    setLeftNavigationItemWithView(*this, menuButton());
}

void LibraryViewController::setupSegmentedControl(bool pad) {
    // Without the holder outlet no switch is built, so segmentValueChanged never runs and no fetch
    // is made.
    if (!_actionsView) return;
    if (pad)
        setTitleNavigationView(*this, _actionsView);
    else
        setRightNavigationItemWithView(*this, _actionsView);
    _segmentedControl = std::make_shared<QKSegmentedControl>();
    _actionsView->addSubview(_segmentedControl);
    // The target goes in before the segments: setting them selects the
    // movies, and that choice runs the first fetch.
    auto self = std::static_pointer_cast<LibraryViewController>(sharedController());
    _segmentedControl->addTarget(self, &LibraryViewController::segmentValueChanged, UIControlEventValueChanged);
    // The look depends on pad and is applied before the segments exist, so the first segments are
    // drawn with it.
    const auto& look = typeSwitchLook(pad);
    applyTypeSwitchLook(*_segmentedControl, look);
    _segmentedControl->setSegments(typeSwitchSegments({"Movies", "TV Shows", "Music"}));
    _segmentedControl->updateSelectedIndex(0);
    _segmentedControl->setTop(look.top);
}

// The index is cast straight to ArtworkType and used for the empty text, the predicate and the
// sort order from FilterManager. The first call builds the controller. Later calls reuse it.
void LibraryViewController::segmentValueChanged() {
    if (!_segmentedControl) return;
    const auto index = _segmentedControl->selectedIndex();
    auto grid = collectionView();
    if (auto text = emptyTextForType(index); text && grid) grid->emptyResultLabel()->setText(*text);
    const auto type = static_cast<ArtworkType>(index);
    auto filters = FilterManager::shared();
    auto predicate = filters->favoritesFetchPredicateForArtworkType(type);
    auto sorts = filters->favoritesSortDescriptors();
    if (!_fetchedResultsController) {
        // This screen becomes the delegate, so later content changes reload the grid. This branch
        // returns before the offset reset, so the first fetch keeps the grid's initial scroll
        // position.
        _fetchedResultsController =
            newFetchedResultsControllerWithPredicate<ArtworkEntity>(predicate, std::nullopt, sorts);
        if (_fetchedResultsController)
            _fetchedResultsController->setDelegate(std::static_pointer_cast<LibraryViewController>(sharedController()));
        if (grid) grid->reloadData();
        return;
    }
    // The existing request gets the new predicate and sort order, so the same controller and its
    // delegate link serve every type.
    auto& request = _fetchedResultsController->mutableFetchRequest();
    request.setPredicate(predicate);
    request.setSortDescriptors(sorts);
    std::optional<NSError> error;
    // If the fetch fails, or reports an error, the method returns with no reload and no scroll
    // reset.
    if (!_fetchedResultsController->performFetch(&error) || error) return;
    if (grid) {
        grid->reloadData();
        // Scrolls back to the top. An offset of -kTypeSwitchBarHeight puts the first row just
        // below the switch bar.
        grid->setContentOffset(CGPointMake(0, -kTypeSwitchBarHeight), false);
    }
}

std::shared_ptr<ArtworkEntity> LibraryViewController::artworkAtIndexPath(const NSIndexPath& indexPath) const {
    if (!_fetchedResultsController) return nullptr;
    const auto& objects = _fetchedResultsController->fetchedObjects();
    // Only section 0 exists. An index outside the fetched objects gives nullptr instead of
    // reaching objectAtIndexPath.
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= static_cast<long>(objects.size()))
        return nullptr;
    return std::dynamic_pointer_cast<ArtworkEntity>(_fetchedResultsController->objectAtIndexPath(indexPath));
}

long LibraryViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
    // Before the first fetch there is no controller, so the grid shows 0 items.
    return _fetchedResultsController ? static_cast<long>(_fetchedResultsController->fetchedObjects().size()) : 0;
}

void LibraryViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    // A nullptr artwork still goes to the factory. A push happens only when both a details screen
    // and a navigation stack exist.
    auto details = DetailsControllersFactory::detailsControllerWithArtwork(artworkAtIndexPath(indexPath));
    auto navigation = navigationController();
    if (details && navigation) navigation->pushViewController(details, true);
}

void LibraryViewController::controllerDidChangeContent(NSFetchedResultsController&) {
    // Every content change reloads the whole grid. Items are not animated one by one.
    if (auto grid = collectionView()) grid->reloadData();
}

UINib::Contents LibraryViewController::libraryNib(const std::shared_ptr<UIResponder>& owner, CGSize screen,
                                                  CGSize actions, std::shared_ptr<UICollectionViewLayout> layout) {
    // If the owner is not a LibraryViewController, the cast gives null, the weak pointers are
    // empty, and the nib's grid gets no data source or delegate.
    auto screenController = std::dynamic_pointer_cast<LibraryViewController>(owner);
    return typeSwitchScreenNib(std::weak_ptr<UICollectionViewDataSource>(screenController),
                               std::weak_ptr<UICollectionViewDelegate>(screenController), screen, actions,
                               std::move(layout));
}

bool LibraryViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // The grid is stored weakly and the holder strongly. An object of the wrong type stores null
    // but is still reported as handled.
    if (name == "collectionView") {
        _collectionView = std::dynamic_pointer_cast<UICollectionViewWithNoData>(object);
        return true;
    }
    if (name == "actionsView") {
        _actionsView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}

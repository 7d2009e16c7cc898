/*
 * Runs the list screen for one kind of title. A fetched-results query feeds the grid;
 * FilterManager builds its predicate and sort order for the screen's type, and the search text
 * narrows the predicate. The screen is delegate of both the query and the grid. viewDidLoad builds
 * the query and registers the list cell, viewWillAppear clears the search and refetches, each edit
 * of the field refetches through searchTextChanged, and any store change reloads the grid. The
 * grid and search field are held weakly and arrive through setOutlet or through
 * connectGridAndSearchField when a nib is built.
 */
#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"

#include "Categories/UIControl+NibActions.h"
#include "CoreData/Categories/NSManagedObject+FetchedResultsController.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Factories/DetailsControllersFactory.h"
#include "Managers/AppearanceManager.h"
#include "Managers/FilterManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/CALayer.h"
#include "UIKit/UINavigationController.h"
#include "Views/UIListCollectionViewCell.h"

ArtworkListViewController::ArtworkListViewController(std::string nibName, ArtworkType type)
    : UIViewControllerExtended(std::move(nibName)), _artworkType(type) {}

// Detaches the screen from the query and the grid so neither keeps it as a delegate once it is
// destroyed.
ArtworkListViewController::~ArtworkListViewController() {
    if (_fetchedResultsController) _fetchedResultsController->setDelegate({});
    if (auto grid = collectionView()) {
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>());
        grid->setDataSource({});
    }
}

void ArtworkListViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    // The query starts with an empty search; the first refetch with the field's text comes from
    // viewWillAppear.
    initFetchedResultsController();
    if (auto grid = collectionView()) {
        // Registers the list cell under the reuse identifier that titleCell dequeues with.
        UIListCollectionViewCell::registerInCollectionView(*grid);
    }
}

void ArtworkListViewController::viewWillAppear(bool animated) {
    UIViewControllerExtended::viewWillAppear(animated);
    // Every appearance shows the whole filtered list again.
    if (auto field = searchTextField()) {
        field->setText("");
        // resignFirstResponder also dismisses a keyboard still up from an earlier visit.
        field->resignFirstResponder();
    }
    // Refetches with the now empty text and reloads the grid.
    searchTextChanged();
}

void ArtworkListViewController::initFetchedResultsController() {
    auto filters = FilterManager::shared();
    // The empty string is the search text, so the first query holds every title the type's filters
    // allow.
    _fetchedResultsController = newFetchedResultsControllerWithPredicate<ArtworkEntity>(
        filters->listFetchPredicateForArtworkType(_artworkType, ""), std::nullopt,
        filters->sortDescriptorsForArtworkType(_artworkType));
    // If no query can be built, no delegate is set, and updateFetchedResultsController retries the
    // build on its next call.
    if (_fetchedResultsController)
        _fetchedResultsController->setDelegate(std::static_pointer_cast<ArtworkListViewController>(sharedController()));
}

void ArtworkListViewController::updateFetchedResultsController() {
    // The shell loads the first list before it opens the store: the query
    // starts once there is a store to ask.
    if (!_fetchedResultsController) initFetchedResultsController();
    // Still no query: there is nothing to fetch, and the grid keeps what it shows.
    if (!_fetchedResultsController) return;
    auto filters = FilterManager::shared();
    auto field = searchTextField();
    auto& request = _fetchedResultsController->mutableFetchRequest();
    // Predicate and sort order are rebuilt from FilterManager on every call, so changed filters
    // take effect here too; with no field the search is empty. Typing "sun" gives the type's
    // predicate narrowed by "sun".
    request.setPredicate(filters->listFetchPredicateForArtworkType(_artworkType, field ? field->text() : ""));
    request.setSortDescriptors(filters->sortDescriptorsForArtworkType(_artworkType));
    std::optional<NSError> error;
    // A failed fetch, whether by its result or by a set error, skips the reload and leaves the
    // grid as it was.
    if (!_fetchedResultsController->performFetch(&error) || error) return;
    if (auto grid = collectionView()) grid->reloadData();
}

void ArtworkListViewController::searchTextChanged() { updateFetchedResultsController(); }

// Null when there is no query or the object at that position isn't an ArtworkEntity.
std::shared_ptr<ArtworkEntity> ArtworkListViewController::artworkAtIndexPath(const NSIndexPath& indexPath) const {
    if (!_fetchedResultsController) return nullptr;
    return std::dynamic_pointer_cast<ArtworkEntity>(_fetchedResultsController->objectAtIndexPath(indexPath));
}

std::shared_ptr<UIListCollectionViewCell> ArtworkListViewController::titleCell(UICollectionView& grid,
                                                                               const NSIndexPath& indexPath,
                                                                               std::optional<CGFloat> titleHeight,
                                                                               const UIFont& titleFont) {
    auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIListCollectionViewCell::reuseIdentifier(), indexPath));
    // A dequeued view of another class yields null.
    if (!cell) return nullptr;
    if (titleHeight) cell->updateTitleContainerHeight(*titleHeight);
    // With no artwork at the position, the cell is returned without being filled.
    if (auto artwork = artworkAtIndexPath(indexPath)) cell->reloadWithArtwork(*artwork, titleFont);
    return cell;
}

long ArtworkListViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
    // The section argument is ignored: the count is every fetched object, so the grid is laid out
    // as a single section.
    return _fetchedResultsController ? static_cast<long>(_fetchedResultsController->fetchedObjects().size()) : 0;
}

void ArtworkListViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&,
                                                                       const NSIndexPath& indexPath) {
    auto artwork = artworkAtIndexPath(indexPath);
    if (!artwork) return;
    auto details = DetailsControllersFactory::detailsControllerWithArtwork(artwork);
    auto navigation = navigationController();
    // Nothing is pushed when the factory gives no controller or the screen has no navigation
    // controller.
    if (details && navigation) navigation->pushViewController(details, true);
}

void ArtworkListViewController::controllerDidChangeContent(NSFetchedResultsController&) {
    if (auto grid = collectionView()) grid->reloadData();
}

void ArtworkListViewController::connectGridAndSearchField(const std::shared_ptr<UIResponder>& owner,
                                                          UICollectionView& grid, UITextField& field) {
    // An owner of any other class gets no bindings at all, not even the editing action.
    auto screen = std::dynamic_pointer_cast<ArtworkListViewController>(owner);
    if (!screen) return;
    // Weak pointers, so neither the grid nor the field keeps the screen alive.
    grid.setDataSource(std::weak_ptr<UICollectionViewDataSource>(screen));
    grid.setDelegate(std::weak_ptr<UICollectionViewDelegate>(screen));
    field.setDelegate(std::weak_ptr<UITextFieldDelegate>(screen));
    // Each edit of the text calls searchTextChanged on the owner, which refetches and reloads.
    bindAction(field, UIControlEventEditingChanged, owner, &ArtworkListViewController::searchTextChanged);
}

void ArtworkListViewController::whitenSearchField() {
    auto field = searchTextField();
    if (!field) return;
    NSAttributes placeholder;
    placeholder.font = field->font();
    placeholder.foregroundColor = UIColor::whiteColor();
    // The current placeholder, or an empty one, is redrawn in the field's own font and in white.
    field->setAttributedPlaceholder(NSAttributedString(field->placeholder().value_or(""), placeholder));
    field->setTintColor(UIColor::whiteColor());
}

std::shared_ptr<UITextField> ArtworkListViewController::addSearchField(UIView& container, CGRect boxFrame) {
    auto box = std::make_shared<UIView>(boxFrame);
    box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    box->setBackgroundColor(UIColor::colorWithHexString("454545"));
    box->layer()->setCornerRadius(5);
    // The field sits 8 in from the box's left edge and is 14 narrower, leaving 6 on the right. A
    // 300-wide box gives a field at x 8, 286 wide, at the box's full height.
    auto field = std::make_shared<UITextField>(CGRectMake(8, 0, boxFrame.size.width - 14, boxFrame.size.height));
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    field->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
    field->setTextColor(UIColor::whiteColor());
    field->setPlaceholder(std::string("Search"));
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    field->setReturnKeyType(UIReturnKeySearch);
    box->addSubview(field);
    // The container owns the box; the caller gets back only the field.
    container.addSubview(box);
    return field;
}

bool ArtworkListViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "collectionView") {
        // An object of the wrong type leaves the outlet empty, but the name still counts as
        // handled.
        _collectionView = std::dynamic_pointer_cast<UICollectionView>(object);
        return true;
    }
    if (name == "searchTextField") {
        _searchTextField = std::dynamic_pointer_cast<UITextField>(object);
        return true;
    }
    // Any other name goes to the base class.
    return UIViewControllerExtended::setOutlet(name, object);
}

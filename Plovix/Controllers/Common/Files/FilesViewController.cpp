/*
 * Shows the downloaded language versions in a sectioned grid and lets the user play or delete
 * them. A nib builder, registered once per device name, creates the root view and a grid below the
 * bar and binds the grid to its owner. The controller then registers the cell and header classes
 * and starts a query grouped by downloadedGroupTitle, whose changes reload the grid. Sizes come
 * from device and orientation metrics read at each layout call, so a rotation needs only a reload.
 * Edit mode keeps a list of marked versions that cells show and toggle, and the delete button
 * hands that list to DataManager after a confirmation.
 */
#include "Controllers/Common/Files/FilesViewController.h"

#include <algorithm>

#include "Categories/UIDevice+Additions.h"
#include "Categories/UIViewController+NavigationItems.h"
#include "Categories/UIViewController+Orientation.h"
#include "Constants/AppConstants.h"
#include "CoreData/Categories/NSManagedObject+GroupByDescriptors.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/DataManager.h"
#include "Player/PlaybackManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/FilesCollectionReusableView.h"

namespace {

// Grid geometry for one device and orientation. It holds the item size, an inset used both as the
// section margin on every side and as the spacing between items, the line spacing, and the section
// header height.
struct FilesGridMetrics {
    CGSize cell;
    CGFloat inset, lineSpacing, headerHeight;
};
// Worked fits: on a 320-wide phone, 2 + 3×104 + 2×2 + 2 = 320, exactly three cells a row. On a
// 768-wide iPad, 3 + 5×150 + 4×3 + 3 = 768, exactly five. In a 1024-wide landscape, 3 + 6×167 +
// 5×3 + 3 = 1023, so six fit.
constexpr FilesGridMetrics kFilesPhone{{104, 78}, 2, 2, 30};
constexpr FilesGridMetrics kFilesPadPortrait{{150, 110}, 3, 3, 40};
constexpr FilesGridMetrics kFilesPadLandscape{{167, 126}, 3, 3, 40};

// Height left above the grid for the bar: the grid starts at this y and is this much shorter than
// the screen.
constexpr CGFloat kFilesBarHeight = 64;

// Returns a nib builder that captures the screen size and metrics by value, so each load builds a
// fresh view tree of that size.
UINib::Builder filesScreenBuilder(CGSize screen, const FilesGridMetrics& metrics) {
    return [screen, metrics](const std::shared_ptr<UIResponder>& owner) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->setItemSize(metrics.cell);
        layout->setMinimumInteritemSpacing(metrics.inset);
        layout->setMinimumLineSpacing(metrics.lineSpacing);
        // These layout values are the nib's defaults; with the delegate bound, the layout delegate
        // methods below supply the values for the current orientation.
        layout->setSectionInset(UIEdgeInsets{metrics.inset, metrics.inset, metrics.inset, metrics.inset});
        auto grid = std::make_shared<UICollectionViewWithNoData>(
            CGRectMake(0, kFilesBarHeight, screen.width, screen.height - kFilesBarHeight), layout);
        grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        grid->setBackgroundColor(UIColor::clearColor());
        grid->setAlwaysBounceVertical(true);
        clearBannerArea(*grid);
        root->addSubview(grid);
        // Only a FilesViewController owner is bound as data source and delegate; any other owner
        // gets an unbound grid.
        if (auto screenController = std::dynamic_pointer_cast<FilesViewController>(owner)) {
            grid->setDataSource(std::weak_ptr<UICollectionViewDataSource>(screenController));
            grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>(screenController));
        }
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        // These are the names setOutlet sees: "collectionView" is kept by this class, and "view"
        // falls through to the base class.
        contents.outlets = {{"view", root}, {"collectionView", grid}};
        return contents;
    };
}

}  // namespace

FilesViewController::FilesViewController()
    : UIViewControllerExtended(std::string(isIPad() ? "FilesViewController_iPad" : "FilesViewController_iPhone")) {
    // Every construction calls this, but only the first call registers anything.
    registerNibs();
}

FilesViewController::~FilesViewController() {
    if (_fetchedResultsController) _fetchedResultsController->setDelegate({});
    if (auto grid = collectionView()) {
        grid->setDelegate({});
        grid->setDataSource({});
    }
}

void FilesViewController::registerNibs() {
    // The once token makes registration happen a single time in the process, however many screens
    // are built.
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("FilesViewController_iPhone", filesScreenBuilder(CGSizeMake(320, 568), kFilesPhone));
        // The iPad nib is built at portrait size and metrics; landscape values come only from the
        // layout delegate methods.
        UINib::registerNib("FilesViewController_iPad", filesScreenBuilder(CGSizeMake(768, 1024), kFilesPadPortrait));
    });
}

bool FilesViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "collectionView") {
        // An object of the wrong type leaves the grid outlet empty, while the name still counts as
        // handled.
        _collectionView = std::dynamic_pointer_cast<UICollectionViewWithNoData>(object);
        return true;
    }
    return UIViewControllerExtended::setOutlet(name, object);
}

// ---- life cycle ------------------------------------------------------------------

void FilesViewController::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    if (auto grid = collectionView()) {
        // The cell factory and the header class go under the same reuse identifiers that the cell
        // and header methods dequeue with.
        grid->registerClass(
            [](CGRect frame) -> std::shared_ptr<UICollectionReusableView> { return UIVideoUnitCell::create(frame); },
            UIVideoUnitCell::reuseIdentifier());
        grid->registerClassForSupplementaryViewOfKind<FilesCollectionReusableView>(
            UICollectionElementKindSectionHeader, FilesCollectionReusableView::reuseIdentifier());
    }
    // Once built, the query reports store changes to controllerDidChangeContent, which reloads.
    initFetchedResultsController();
}

void FilesViewController::viewWillAppear(bool animated) {
    UIViewControllerExtended::viewWillAppear(animated);
    // Each appearance redraws every cell from the query and the current marks.
    reloadGrid();
}

void FilesViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    UIViewControllerExtended::willRotateToInterfaceOrientation(o, duration);
    // The reload makes the layout ask the delegate methods again, and they pick the metrics for
    // the new orientation.
    reloadGrid();
}

void FilesViewController::setupAppearance() {
    if (auto grid = collectionView()) {
        auto label = grid->emptyResultLabel();
        // The empty-list label is moved up by the bar height, to -64 in the grid's coordinates.
        label->setTop(-kFilesBarHeight);
        label->setText(std::string("Your collection of downloads is empty."));
    }
    auto self = std::static_pointer_cast<FilesViewController>(sharedController());
    // The menu button targets this screen's shared pointer, taken from sharedController.
    setMenuButton(MenuBadgeButton::buttonWithTarget(self, &FilesViewController::leftDrawerButtonPressed));
    setLeftNavigationItemWithView(*this, menuButton());
    _actionsView = FilesActionsView::viewFromNib();
    // Without an actions view there is no right bar item, and updateEditModeAppearance has nothing
    // to change.
    if (_actionsView) {
        _actionsView->setActionsTarget(self);
        setRightNavigationItemWithView(*this, _actionsView);
    }
    updateEditModeAppearance();
}

void FilesViewController::reloadGrid() {
    if (auto grid = collectionView()) grid->reloadData();
}

// ---- edit mode and deletion --------------------------------------------------------

void FilesViewController::updateEditModeAppearance() {
    if (!_actionsView) return;
    // Delete shows only in edit mode; the edit button reads DONE in edit mode and EDIT outside it.
    if (auto button = _actionsView->deleteButton()) button->setHidden(!_inEditMode);
    if (auto button = _actionsView->editButton())
        button->setTitle(std::string(_inEditMode ? "DONE" : "EDIT"), UIControlStateNormal);
}

void FilesViewController::editButtonClicked() {
    _inEditMode = !_inEditMode;
    // Marks are cleared on entering and on leaving, so each edit session starts with none.
    _languageIdsToDelete.clear();
    updateEditModeAppearance();
    reloadGrid();
}

void FilesViewController::deleteButtonClicked() {
    // With nothing marked, only a notice is shown.
    if (_languageIdsToDelete.empty()) {
        UIAlertView::showWithTitle(std::string(kAppTitle), std::string("Please, select at least one downloaded file."),
                                   std::string("OK"), {}, nullptr);
        return;
    }
    // The alert's callback holds the screen weakly, so a screen gone before the answer is left
    // alone. Index 0 is the cancel button "No", so only "Yes" (index above 0) removes.
    std::weak_ptr<FilesViewController> weak = std::static_pointer_cast<FilesViewController>(sharedController());
    UIAlertView::showWithTitle(std::string(kAppTitle), std::string("Remove selected files?"), std::string("No"),
                               {"Yes"}, [weak](UIAlertView&, long index) {
                                   auto self = weak.lock();
                                   if (self && index > 0) self->removeSelectedFiles();
                               });
}

void FilesViewController::removeSelectedFiles() {
    // The list is copied first because editButtonClicked clears the marks; the screen leaves edit
    // mode before the files are removed.
    auto languages = _languageIdsToDelete;
    editButtonClicked();
    DataManager::shared()->removeDownloadedFilesForLanguages(languages);
}

void FilesViewController::editModeButtonClicked(UIVideoUnitCell& cell) {
    auto grid = collectionView();
    if (!grid) return;
    // A cell with no index path, no language or no status info changes nothing.
    auto indexPath = grid->indexPathForCell(cell);
    if (!indexPath) return;
    auto language = languageAtIndexPath(*indexPath);
    auto info = language ? ArtworkStatusInfo::ofLanguage(*language) : std::nullopt;
    if (!info) return;
    // Marking toggles: a version already in the list is taken out and any other is appended, so a
    // second tap on a cell unmarks it.
    auto it = std::find(_languageIdsToDelete.begin(), _languageIdsToDelete.end(), *info);
    if (it != _languageIdsToDelete.end())
        _languageIdsToDelete.erase(it);
    else
        _languageIdsToDelete.push_back(*info);
    // The reload redraws the cells with their new marks.
    reloadGrid();
}

// ---- the list --------------------------------------------------------------------

void FilesViewController::initFetchedResultsController() {
    auto self = std::static_pointer_cast<FilesViewController>(sharedController());
    // Sections come from downloadedGroupTitle, and the first sort key is the same field ascending,
    // which keeps each group together. Within a group the newest downloadedDate comes first. Only
    // versions with isDownloaded true are fetched, and the screen is the query's delegate through
    // a weak pointer.
    _fetchedResultsController = fetchAllGroupedBy<LanguageEntity>(
        "downloadedGroupTitle", NSKeyPath("isDownloaded") == true,
        {NSSortDescriptor("downloadedGroupTitle", true), NSSortDescriptor("downloadedDate", false)},
        std::weak_ptr<NSFetchedResultsControllerDelegate>(self));
}

void FilesViewController::controllerDidChangeContent(NSFetchedResultsController&) { reloadGrid(); }

// Null without a query or when the object isn't a LanguageEntity.
std::shared_ptr<LanguageEntity> FilesViewController::languageAtIndexPath(const NSIndexPath& indexPath) const {
    if (!_fetchedResultsController) return nullptr;
    return std::dynamic_pointer_cast<LanguageEntity>(_fetchedResultsController->objectAtIndexPath(indexPath));
}

long FilesViewController::numberOfSectionsInCollectionView(UICollectionView&) {
    // One section per download group, and none before the query exists.
    return _fetchedResultsController ? static_cast<long>(_fetchedResultsController->sections().size()) : 0;
}

long FilesViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long section) {
    // A negative or out-of-range section has no items, and neither does any section when there is
    // no query.
    if (!_fetchedResultsController || section < 0) return 0;
    const auto& sections = _fetchedResultsController->sections();
    if (static_cast<std::size_t>(section) >= sections.size()) return 0;
    return static_cast<long>(sections[static_cast<std::size_t>(section)].numberOfObjects());
}

// ---- layout ----------------------------------------------------------------------

namespace {
const FilesGridMetrics& filesMetricsFor(const UIViewController& screen) {
    // The phone uses one set in every orientation; the iPad picks portrait or landscape from the
    // screen's current orientation.
    if (!isIPad()) return kFilesPhone;
    return isPortraitOrientation(screen) ? kFilesPadPortrait : kFilesPadLandscape;
}
}  // namespace

std::optional<CGSize> FilesViewController::collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&,
                                                                                      UICollectionViewLayout&,
                                                                                      const NSIndexPath&) {
    return filesMetricsFor(*this).cell;
}

std::optional<UIEdgeInsets> FilesViewController::collectionViewLayoutInsetForSectionAtIndex(UICollectionView&,
                                                                                            UICollectionViewLayout&,
                                                                                            long) {
    CGFloat inset = filesMetricsFor(*this).inset;
    return UIEdgeInsets{inset, inset, inset, inset};
}

std::optional<CGFloat> FilesViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    return filesMetricsFor(*this).lineSpacing;
}

std::optional<CGSize> FilesViewController::collectionViewLayoutReferenceSizeForHeaderInSection(UICollectionView&,
                                                                                               UICollectionViewLayout&,
                                                                                               long) {
    // Only the height matters for a header in a vertically scrolling flow layout, so the width 0
    // is ignored.
    return CGSizeMake(0, filesMetricsFor(*this).headerHeight);
}

// ---- cells and taps ---------------------------------------------------------------

std::shared_ptr<UICollectionReusableView>
FilesViewController::collectionViewViewForSupplementaryElementOfKindAtIndexPath(UICollectionView& grid,
                                                                                const std::string& kind,
                                                                                const NSIndexPath& indexPath) {
    auto header = std::dynamic_pointer_cast<FilesCollectionReusableView>(
        grid.dequeueReusableSupplementaryViewOfKind(kind, FilesCollectionReusableView::reuseIdentifier(), indexPath));
    // With no header or no query, the header goes back as dequeued, with no text set.
    if (!header || !_fetchedResultsController) return header;
    const auto& sections = _fetchedResultsController->sections();
    // The header gets the section's group name, but only when the section is in range.
    if (indexPath.section >= 0 && static_cast<std::size_t>(indexPath.section) < sections.size())
        header->updateHeaderText(sections[static_cast<std::size_t>(indexPath.section)].name());
    return header;
}

std::shared_ptr<UICollectionViewCell> FilesViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<UIVideoUnitCell>(
        grid.dequeueReusableCellWithReuseIdentifier(UIVideoUnitCell::reuseIdentifier(), indexPath));
    if (!cell) return nullptr;
    // The delegate is set on every dequeue so that a reused cell reports its edit button to this
    // screen.
    cell->setDelegate(
        std::weak_ptr<VideoUnitCellDelegate>(std::static_pointer_cast<FilesViewController>(sharedController())));
    auto language = languageAtIndexPath(indexPath);
    // A position without a language gives back the dequeued cell unchanged.
    if (!language) return cell;
    cell->reloadWithLanguage(*language, _inEditMode);
    auto info = ArtworkStatusInfo::ofLanguage(*language);
    // A cell is marked only when its version has status info and that info is in the delete list.
    const bool marked = info && std::find(_languageIdsToDelete.begin(), _languageIdsToDelete.end(), *info) !=
                                    _languageIdsToDelete.end();
    cell->markAsSelectedInEditMode(marked);
    return cell;
}

void FilesViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    auto language = languageAtIndexPath(indexPath);
    if (!language) return;
    // The previous manager is released before a new one is made for the tapped version's video
    // unit. The new one stays in the field while it plays the downloaded file.
    _playbackManager.reset();
    _playbackManager = PlaybackManager::managerWithVideoUnit(language->videoUnit());
    _playbackManager->playDownloadedLanguage(language);
}

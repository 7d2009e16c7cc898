/*
 * Builds the iPad artwork list's views in code, registered once as a nib factory, and runs the
 * navigation bar's filter controls. The factory makes the grid below the bar and two strips kept
 * outside the root view: a menu icon with a search field, and three filter buttons. It binds their
 * taps to the owner and hands everything back as named outlets, which setOutlet stores.
 * setupAppearance and rotation size the filter strip, hang it in the bar and line the buttons up
 * from FilterManager's stored choices for the screen's artwork type. Each button opens a popover,
 * and the popover's delegate callback stores the choice in FilterManager; choiceMade then redraws
 * the buttons, refetches and closes the popover.
 */
#include "Controllers/iPad/ArtworkList/ArtworkListViewController_iPad.h"

#include "Foundation/Dispatch.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Categories/UIViewController+Orientation.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/FilterManager.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

// Grid metrics for one orientation. The three flow-layout callbacks choose between the two sets on
// every call, and the nib's layout starts from the portrait set.
struct OrientationGeometry {
    CGSize itemSize;
    CGFloat margin;  // the section's side insets and the line spacing
};
// Both sets fill a row exactly when the gaps equal the margin: portrait 3 + 5 × 150 + 4 × 3 + 3 =
// 768 points, landscape 4 + 6 × 166 + 5 × 4 + 4 = 1024.
constexpr OrientationGeometry kPortrait{{150, 220}, 3};
constexpr OrientationGeometry kLandscape{{166, 244}, 4};
constexpr CGFloat kPadTitleFontSize = 14;

// The popovers hang under the navigation bar from a 320 x 30 strip.
constexpr CGFloat kAnchorY = 33, kAnchorWidth = 320, kAnchorHeight = 30;

// Every filter button starts as the same 100 × 30 frame at x 0, so the buttons overlap until
// updateFilterButtons moves them apart. The y of 7 centres the button in the 44-point strip, since
// (44 − 30) / 2 = 7.
std::shared_ptr<ContentFilterButton> filterButton(UIView& filterView) {
    auto button = std::make_shared<ContentFilterButton>(CGRectMake(0, 7, 100, 30));
    button->setBackgroundColor(UIColor::clearColor());
    filterView.addSubview(button);
    return button;
}

// Builds the portrait iPad tree, 768 × 1024 with a 64-point bar, and returns three top-level
// objects. Only the root holds the grid; the search and filter strips stay unattached until
// setupAppearance puts them in the bar. The owner is passed only to the binding calls.
UINib::Contents padListNib(const std::shared_ptr<UIResponder>& owner) {
    const CGFloat width = 768, height = 1024, bar = 64;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(kPortrait.itemSize);
    layout->setMinimumInteritemSpacing(kPortrait.margin);
    // The grid begins under the bar and takes the rest of the height, 1024 − 64 = 960 points. Its
    // flexible masks let it follow the root through rotation.
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, bar, width, height - bar), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    clearBannerArea(*grid);
    root->addSubview(grid);

    // The menu icon, then the search field.
    auto searchView = std::make_shared<UIView>(CGRectMake(0, 0, 268, 30));
    searchView->setBackgroundColor(UIColor::clearColor());
    auto menu = UIButton::buttonWithType(UIButtonTypeCustom);
    menu->setFrame(CGRectMake(0, 0, 30, 30));
    menu->setImage(UIImage::imageNamed("sidebarIcon"), UIControlStateNormal);
    searchView->addSubview(menu);
    // The field starts 8 points after the 30-point icon and ends at 38 + 230 = 268, the strip's
    // width.
    auto field = ArtworkListViewController::addSearchField(*searchView, CGRectMake(38, 0, 230, 30));

    // Created at the portrait width; placeFilterView later resets it to 475 or 730 for the
    // orientation in force.
    auto filterView =
        std::make_shared<UIView>(CGRectMake(0, 0, ArtworkListViewController_iPad::kFilterViewPortraitWidth, 44));
    filterView->setBackgroundColor(UIColor::clearColor());
    auto year = filterButton(*filterView);
    auto sorting = filterButton(*filterView);
    auto genre = filterButton(*filterView);

    using Screen = ArtworkListViewController_iPad;
    Screen::connectGridAndSearchField(owner, *grid, *field);
    Screen::bindAction(*menu, UIControlEventTouchUpInside, owner, &Screen::leftDrawerButtonPressed);
    Screen::bindAction(*year, UIControlEventTouchUpInside, owner, &Screen::yearButtonClicked);
    Screen::bindAction(*sorting, UIControlEventTouchUpInside, owner, &Screen::sortingButtonClicked);
    Screen::bindAction(*genre, UIControlEventTouchUpInside, owner, &Screen::genreButtonClicked);
    // The outlet names are the keys setOutlet matches. This class takes the two strips and the
    // three buttons, while view, collectionView and searchTextField fall through to the base
    // class.
    UINib::Contents contents;
    contents.topLevelObjects = {root, searchView, filterView};
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"searchView", searchView},
                        {"searchTextField", field},
                        {"filterView", filterView},
                        {"yearButton", year},
                        {"sortingButton", sorting},
                        {"genreButton", genre}};
    return contents;
}

}  // namespace

// registerNib runs on each construction, but its dispatch_once token lets only the first call
// register the factory under the name passed to the base constructor.
ArtworkListViewController_iPad::ArtworkListViewController_iPad(ArtworkType type)
    : ArtworkListViewController("ArtworkListViewController_iPad", type) {
    registerNib();
}

void ArtworkListViewController_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { UINib::registerNib("ArtworkListViewController_iPad", padListNib); });
}

// Asked afresh on each call, so the size, inset and spacing callbacks follow the orientation in
// force when the layout queries them.
bool ArtworkListViewController_iPad::isPortrait() const { return isPortraitOrientation(*this); }

// The filter strip must be sized and placed before updateFilterButtons runs, because the buttons
// are right-aligned against its current width. A missing outlet skips only its own step, not the
// whole setup.
void ArtworkListViewController_iPad::setupAppearance() {
    if (_searchView) setLeftNavigationItemWithView(*this, _searchView);
    whitenSearchField();
    placeFilterView(isPortrait());
    if (auto b = sortingButton()) b->descriptionLabel()->setText(uppercaseText("Sort by"));
    if (auto b = yearButton()) b->descriptionLabel()->setText(uppercaseText("Year"));
    if (auto b = genreButton()) b->descriptionLabel()->setText(uppercaseText("Genre"));
    updateFilterButtons();
    // Lets the grid bounce vertically even when its items do not fill the height.
    if (auto grid = collectionView()) grid->setAlwaysBounceVertical(true);
}

// Does nothing without the strip. Otherwise the strip gets 475 points in portrait or 730 in
// landscape before it is handed to the bar's right item again.
void ArtworkListViewController_iPad::placeFilterView(bool portrait) {
    if (!_filterView) return;
    _filterView->setWidth(portrait ? kFilterViewPortraitWidth : kFilterViewLandscapeWidth);
    setRightNavigationItemWithView(*this, _filterView);
}

// Returns without change unless all three weakly held buttons are still alive and the strip
// exists. The button texts are FilterManager's choices for this screen's artwork type, uppercased.
// Positions are computed right to left from the strip's width, so the strip must already be sized.
// A type outside the three cases gets new texts but keeps its old positions.
void ArtworkListViewController_iPad::updateFilterButtons() {
    auto sorting = sortingButton(), year = yearButton(), genre = genreButton();
    if (!sorting || !year || !genre || !_filterView) return;
    auto filters = FilterManager::shared();
    const auto type = artworkType();
    sorting->updateMainText(uppercaseText(filters->getSortingForArtworkType(type)));
    year->updateMainText(uppercaseText(filters->getYearFilterForArtworkType(type)));
    genre->updateMainText(uppercaseText(filters->getGenreFilterForArtworkType(type)));
    const CGFloat width = _filterView->width();
    switch (type) {
        // Movies in portrait, if the buttons keep their 100-point creation width: genre ends at
        // 475 − 10 = 465 (left 365), sorting ends at 365 − 40 = 325 (left 225), and year ends at
        // 225 − 40 = 185.
        case ArtworkTypeMovie:
            year->setHidden(false);
            genre->setHidden(false);
            genre->setRight(width - kFilterButtonsRightMargin);
            sorting->setRight(genre->left() - kFilterButtonsSpacing);
            year->setRight(sorting->left() - kFilterButtonsSpacing);
            break;
        case ArtworkTypeTVShow:
            // Year is hidden and left where it was, so only genre and sorting stand in the row.
            year->setHidden(true);
            genre->setHidden(false);
            genre->setRight(width - kFilterButtonsRightMargin);
            sorting->setRight(genre->left() - kFilterButtonsSpacing);
            break;
        case ArtworkTypeMusic:
            // Both filters are hidden, and sorting's right edge is set to genre's, so sorting
            // alone takes the rightmost slot (465 in portrait).
            year->setHidden(true);
            genre->setHidden(true);
            genre->setRight(width - kFilterButtonsRightMargin);
            sorting->setRight(genre->right());
            break;
    }
}

// The base runs first, then the grid reloads so its cells ask again for their size. An open
// popover is closed because its anchor was computed from the old button positions and view width.
// The strip is then laid out with o, the target orientation, rather than with isPortrait().
void ArtworkListViewController_iPad::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    ArtworkListViewController::willRotateToInterfaceOrientation(o, duration);
    if (auto grid = collectionView()) grid->reloadData();
    if (_customPopoverController) _customPopoverController->dismissPopoverAnimated(true);
    // The filter view keeps to its side of the bar in the new orientation.
    placeFilterView(UIInterfaceOrientationIsPortrait(o));
    updateFilterButtons();
}

// Replaces any previous popover controller; keeping it in the member lets choiceMade and rotation
// dismiss it. The anchor is in this view's coordinates, with the arrow pointing up.
void ArtworkListViewController_iPad::presentPopover(const std::shared_ptr<UIViewController>& content, CGRect anchor) {
    _customPopoverController = std::make_shared<ZQPopoverController>(content);
    _customPopoverController->presentPopoverFromRect(anchor, view(), UIPopoverArrowDirectionUp, true);
}

// Nothing opens without the year button. The popover gets the full year list and the current
// choice, and its delegate is this screen as a shared pointer. A year button ending at 185 gives
// an anchor 320 × 30 at x 255, y 33.
void ArtworkListViewController_iPad::yearButtonClicked() {
    auto button = yearButton();
    if (!button) return;
    auto filters = FilterManager::shared();
    auto content = std::make_shared<YearPopoverContentVC>(filters->yearsList(),
                                                          filters->getYearFilterForArtworkType(artworkType()));
    content->setDelegate(std::static_pointer_cast<ArtworkListViewController_iPad>(sharedController()));
    presentPopover(content, CGRectMake(button->right() + 70, kAnchorY, kAnchorWidth, kAnchorHeight));
}

// Same pattern for sorting, with this type's own sortings and a 73-point offset: a sorting button
// ending at 325 anchors at x 398.
void ArtworkListViewController_iPad::sortingButtonClicked() {
    auto button = sortingButton();
    if (!button) return;
    auto filters = FilterManager::shared();
    auto content = std::make_shared<SortPopoverContentVC>(filters->sortingsForArtworkType(artworkType()),
                                                          filters->getSortingForArtworkType(artworkType()));
    content->setDelegate(std::static_pointer_cast<ArtworkListViewController_iPad>(sharedController()));
    presentPopover(content, CGRectMake(button->right() + 73, kAnchorY, kAnchorWidth, kAnchorHeight));
}

// Unlike the other two, this does not need its button. The anchor hangs from the view's right
// edge, at x = 768 − 260 = 508 in a 768-point view.
void ArtworkListViewController_iPad::genreButtonClicked() {
    auto filters = FilterManager::shared();
    auto content = std::make_shared<GenrePopoverContentVC>(filters->genresList(),
                                                           filters->getGenreFilterForArtworkType(artworkType()));
    content->setDelegate(std::static_pointer_cast<ArtworkListViewController_iPad>(sharedController()));
    presentPopover(content, CGRectMake(view()->width() - 260, kAnchorY, kAnchorWidth, kAnchorHeight));
}

// Order matters: the buttons first show the stored choice, then the fetch reruns with it, and only
// then the popover closes.
void ArtworkListViewController_iPad::choiceMade() {
    updateFilterButtons();
    updateFetchedResultsController();
    if (_customPopoverController) _customPopoverController->dismissPopoverAnimated(true);
}

// Each popover callback stores the choice in FilterManager under this screen's artwork type,
// before choiceMade reads it back for the button text and the fetch.
void ArtworkListViewController_iPad::didSelectedYearFilter(const std::string& year) {
    FilterManager::shared()->updateYearFilter(year, artworkType());
    choiceMade();
}

void ArtworkListViewController_iPad::didSelectedSortFilter(const std::string& sorting) {
    FilterManager::shared()->updateSorting(sorting, artworkType());
    choiceMade();
}

void ArtworkListViewController_iPad::didSelectedGenreFilter(const std::string& genre) {
    FilterManager::shared()->updateGenreFilter(genre, artworkType());
    choiceMade();
}

std::shared_ptr<UICollectionViewCell> ArtworkListViewController_iPad::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    // The cell keeps its own title area.
    return titleCell(grid, indexPath, std::nullopt, AppearanceManager::helveticaNeueLightFontOfSize(kPadTitleFontSize));
}

std::optional<CGSize> ArtworkListViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath&) {
    // Portrait cells are 150 × 220 and landscape cells 166 × 244, for every index path.
    return (isPortrait() ? kPortrait : kLandscape).itemSize;
}

std::optional<UIEdgeInsets> ArtworkListViewController_iPad::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    // Only the sides are inset, 3 points in portrait and 4 in landscape; top and bottom stay 0.
    const CGFloat margin = (isPortrait() ? kPortrait : kLandscape).margin;
    return UIEdgeInsets{0, margin, 0, margin};
}

std::optional<CGFloat> ArtworkListViewController_iPad::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    // Rows are separated by the same margin as the side insets.
    return (isPortrait() ? kPortrait : kLandscape).margin;
}

std::optional<bool> ArtworkListViewController_iPad::textFieldShouldReturn(UITextField& field) {
    // The Return key only hides the keyboard and answers true; nothing else happens here.
    field.resignFirstResponder();
    return true;
}

// Matches the names padListNib gives. An object of the wrong type casts to null yet still counts
// as handled, so the base never sees these five names. Buttons are stored weakly and the two
// strips strongly; unknown names go to ArtworkListViewController::setOutlet.
bool ArtworkListViewController_iPad::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "searchView") {
        _searchView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "filterView") {
        _filterView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "sortingButton") {
        _sortingButton = std::dynamic_pointer_cast<ContentFilterButton>(object);
        return true;
    }
    if (name == "yearButton") {
        _yearButton = std::dynamic_pointer_cast<ContentFilterButton>(object);
        return true;
    }
    if (name == "genreButton") {
        _genreButton = std::dynamic_pointer_cast<ContentFilterButton>(object);
        return true;
    }
    return ArtworkListViewController::setOutlet(name, object);
}

/*
 * Builds and runs the iPhone list screen: a registered nib function makes its views in code, and
 * the screen runs the grid, the filter and the search. The grid picks its geometry by row: rows
 * below kBigPostersCount get the big poster's cell size, title height and font, and the rest get
 * the small ones. The cell and the layout size both use that same test. Search works through a
 * hidden field. Raising that field brings up the keyboard with the search view as its accessory,
 * then focus moves to the real search field; cancelling resigns both. The filter screen is pushed
 * with a callback that scrolls the grid to the top and refetches.
 */
#include "Controllers/iPhone/ArtworkList/ArtworkListViewController_iPhone.h"

#include "Foundation/Dispatch.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Controllers/iPhone/Filter/FilterViewController_iPhone.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

// One poster kind's sizes: the cell's frame, the title strip's height and the title font's size.
struct TitleGeometry {
    CGSize itemSize;
    CGFloat titleHeight;
    CGFloat fontSize;
};
// Big posters fit two to a row (2 + 157 + 2 + 157 + 2 = 320); small ones fit three (2 + 104 + 2 +
// 104 + 2 + 104 + 2 = 320).
constexpr TitleGeometry kBigPoster{{157, 235}, 40, 14};
constexpr TitleGeometry kSmallPoster{{104, 152}, 33, 12};

std::shared_ptr<UIButton> iconButton(CGRect frame, const std::string& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

// The loader given to UINib::registerNib. It builds the views, binds the buttons to owner, and
// returns the top-level objects with the outlet names that setOutlet reads.
UINib::Contents phoneListNib(const std::shared_ptr<UIResponder>& owner) {
    const CGFloat width = 320, height = 568, bar = 64;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // Only there to raise the keyboard that carries the search bar.
    auto fake = std::make_shared<UITextField>(CGRectMake(0, 0, 1, 1));
    fake->setHidden(true);
    root->addSubview(fake);

    // Two big posters or three small ones to a row, 2 points apart.
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // Only a default; collectionViewLayoutSizeForItemAtIndexPath gives each item its own size.
    layout->setItemSize(kSmallPoster.itemSize);
    layout->setMinimumInteritemSpacing(2);
    layout->setMinimumLineSpacing(2);
    layout->setSectionInset(UIEdgeInsets{2, 2, 2, 2});
    // Framed below the 64-point bar instead of using an inset: 568 - 64 = 504 points tall.
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, bar, width, height - bar), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    clearBannerArea(*grid);
    root->addSubview(grid);

    // Two 44-point icons: 88 points wide.
    auto actions = std::make_shared<UIView>(CGRectMake(0, 0, 88, 44));
    auto filter = iconButton(CGRectMake(0, 0, 44, 44), "filterIcon");
    auto search = iconButton(CGRectMake(44, 0, 44, 44), "searchIcon");
    actions->addSubview(filter);
    actions->addSubview(search);

    auto searchView = std::make_shared<UIView>(CGRectMake(0, 0, width, 44));
    searchView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchView->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
    auto field = ArtworkListViewController::addSearchField(*searchView, CGRectMake(8, 7, 236, 30));
    auto cancel = UIButton::buttonWithType(UIButtonTypeCustom);
    // Six points from the right edge (320 - 70 + 64 = 314), and kept there by its flexible left
    // margin.
    cancel->setFrame(CGRectMake(width - 70, 7, 64, 30));
    cancel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    cancel->setTitle(std::string("Cancel"), UIControlStateNormal);
    cancel->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    cancel->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 16));
    searchView->addSubview(cancel);

    using Screen = ArtworkListViewController_iPhone;
    Screen::connectGridAndSearchField(owner, *grid, *field);
    Screen::bindAction(*filter, UIControlEventTouchUpInside, owner, &Screen::filterButtonClicked);
    Screen::bindAction(*search, UIControlEventTouchUpInside, owner, &Screen::searchButtonClicked);
    Screen::bindAction(*cancel, UIControlEventTouchUpInside, owner, &Screen::cancelSearchButtonClicked);
    UINib::Contents contents;
    // The actions strip and the search view are not under root, so they are listed as top-level
    // objects of their own.
    contents.topLevelObjects = {root, actions, searchView};
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"actionsView", actions},
                        {"searchView", searchView},
                        {"searchTextField", field},
                        {"fakeTextField", fake}};
    return contents;
}

}  // namespace

ArtworkListViewController_iPhone::ArtworkListViewController_iPhone(ArtworkType type)
    : ArtworkListViewController("ArtworkListViewController_iPhone", type) {
    // registerNib makes sure the nib name handed to the base class has a loader before the view is
    // loaded; the loader is registered only once.
    registerNib();
}

void ArtworkListViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { UINib::registerNib("ArtworkListViewController_iPhone", phoneListNib); });
}

void ArtworkListViewController_iPhone::viewDidLoad() {
    ArtworkListViewController::viewDidLoad();
    // The search view becomes the hidden field's keyboard accessory, so raising that field brings
    // the search bar up on top of the keyboard.
    if (auto fake = fakeTextField()) fake->setInputAccessoryView(_searchView);
}

void ArtworkListViewController_iPhone::setupAppearance() {
    auto self = std::static_pointer_cast<ArtworkListViewController_iPhone>(sharedController());
    setMenuButton(MenuBadgeButton::buttonWithTarget(self, &ArtworkListViewController_iPhone::leftDrawerButtonPressed));
    setLeftNavigationItemWithView(*this, menuButton());
    // With no actions outlet, the right side of the bar stays empty.
    if (_actionsView) {
        _actionsView->setBackgroundColor(UIColor::clearColor());
        setRightNavigationItemWithView(*this, _actionsView);
    }
    // Bounces even when every item fits, so a short grid can still be pulled.
    if (auto grid = collectionView()) grid->setAlwaysBounceVertical(true);
    whitenSearchField();
}

void ArtworkListViewController_iPhone::filterButtonClicked() {
    auto filter = std::make_shared<FilterViewController_iPhone>();
    filter->setArtworkType(artworkType());
    // The filter screen is pushed only inside a navigation stack, but its result block is set
    // either way.
    if (auto navigation = navigationController()) navigation->pushViewController(filter, true);
    std::weak_ptr<ArtworkListViewController_iPhone> weak =
        std::static_pointer_cast<ArtworkListViewController_iPhone>(sharedController());
    // Holds the list weakly so the filter screen's block does not keep it alive. On a result, it
    // jumps the grid back to offset 0 and refetches.
    filter->setResultBlock([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto grid = self->collectionView()) grid->setContentOffset(CGPointMake(0, 0), false);
        self->updateFetchedResultsController();
    });
}

void ArtworkListViewController_iPhone::searchButtonClicked() {
    // The hidden field goes first, so the keyboard comes up with the search view on it. Focus then
    // moves to the search field inside that view, and the keyboard stays up.
    if (auto fake = fakeTextField()) fake->becomeFirstResponder();
    if (auto field = searchTextField()) field->becomeFirstResponder();
}

void ArtworkListViewController_iPhone::cancelSearchButtonClicked() {
    // The reverse order: the search field lets go first, then the hidden field, so the keyboard
    // and its accessory go down.
    if (auto field = searchTextField()) field->resignFirstResponder();
    if (auto fake = fakeTextField()) fake->resignFirstResponder();
}

bool ArtworkListViewController_iPhone::increasedPostersAtIndexPath(const NSIndexPath& indexPath) const {
    // Only the row is tested, so in any section rows 0 to 7 get big posters and rows from 8 on get
    // small ones.
    return indexPath.row < kBigPostersCount;
}

UIFont ArtworkListViewController_iPhone::titleFontAtIndexPath(const NSIndexPath& indexPath) const {
    return AppearanceManager::helveticaNeueLightFontOfSize(
        increasedPostersAtIndexPath(indexPath) ? kBigPoster.fontSize : kSmallPoster.fontSize);
}

std::shared_ptr<UICollectionViewCell> ArtworkListViewController_iPhone::collectionViewCellForItemAtIndexPath(
    UICollectionView& grid, const NSIndexPath& indexPath) {
    // The same test picks the title strip's height (40 or 33) and the font size (14 or 12).
    const auto& geometry = increasedPostersAtIndexPath(indexPath) ? kBigPoster : kSmallPoster;
    return titleCell(grid, indexPath, geometry.titleHeight, titleFontAtIndexPath(indexPath));
}

std::optional<CGSize> ArtworkListViewController_iPhone::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath& indexPath) {
    // Uses the same row test as the cell, so each cell's title layout matches its size: 157 x 235
    // or 104 x 152.
    return increasedPostersAtIndexPath(indexPath) ? kBigPoster.itemSize : kSmallPoster.itemSize;
}

// The clear button always empties the field.
std::optional<bool> ArtworkListViewController_iPhone::textFieldShouldClear(UITextField&) { return true; }

std::optional<bool> ArtworkListViewController_iPhone::textFieldShouldReturn(UITextField&) {
    // Return closes the keyboard and the search bar just as Cancel does, and the text stays.
    cancelSearchButtonClicked();
    return true;
}

// Three names stay here; every other name goes to the base class.
bool ArtworkListViewController_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "actionsView") {
        _actionsView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "searchView") {
        _searchView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "fakeTextField") {
        _fakeTextField = std::dynamic_pointer_cast<UITextField>(object);
        return true;
    }
    return ArtworkListViewController::setOutlet(name, object);
}

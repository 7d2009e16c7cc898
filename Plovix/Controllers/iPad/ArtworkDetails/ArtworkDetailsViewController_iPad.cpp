/*
 * Builds the iPad details screen's view tree in code and registers it once as the nib named by the
 * constructor. The outlets are then handed to setOutlet by name. A grid fills the root with the
 * header riding on it, while the bar's actions view is a separate top-level object. The
 * orientation sets the header height (animated on rotation), the item size and the section's top
 * inset. A rotation also closes the popover and reloads the grid. Group and share choices open a
 * popover held in one member, and their delegate callbacks close it. Scrolling stretches the
 * banner while a banner is shown.
 */
#include "Controllers/iPad/ArtworkDetails/ArtworkDetailsViewController_iPad.h"

#include "Categories/UIViewController+Orientation.h"
#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "Controllers/iPad/PopupViewControllers/DescriptionPopupVC_iPad.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "Views/AdsPlaceholderView.h"

namespace {

// The tree is built at portrait size, 768 by 1024. Autoresizing masks adapt it to the real view,
// and the 64-point bar height becomes the grid's top inset.
constexpr CGFloat kPadDetailsScreenWidth = 768, kPadDetailsScreenHeight = 1024, kPadDetailsBarHeight = 64;
// The details strip under the banner; with no banner it is the whole header.
constexpr CGFloat kPadDetailsStripHeight = ArtworkDetailsViewController_iPad::kNoBannerHeaderHeight;
// The bar buttons, left to right: report, favourites, separator, description, share.
constexpr CGFloat kPadActionsHeight = 44;
// The frames fill the actions view from left to right: report 0–130, favourites 136–326, separator
// at 334, description 343–453, share 461–521, with 6 to 8 points between them.
constexpr CGRect kPadReportFrame{{0, 7}, {130, 30}};
// Wide enough for "REMOVE FROM LIBRARY".
constexpr CGRect kPadFavoritesFrame{{136, 7}, {190, 30}};
constexpr CGRect kPadSeparatorFrame{{334, 12}, {1, 20}};
constexpr CGRect kPadInfoFrame{{343, 7}, {110, 30}};
constexpr CGRect kPadShareFrame{{461, 7}, {60, 30}};
// The bar's right item sits 12 points into the bar's margin: keep clear of the edge.
constexpr CGFloat kPadActionsWidth = 521 + 12;

// Makes a clear custom button with a light 15-point yellow title, shown in upper case, and adds it
// to the holder. The button is returned so its action can be bound.
std::shared_ptr<UIButton> padDetailsTextButton(UIView& holder, CGRect frame, const std::string& title,
                                               UIControlContentHorizontalAlignment alignment) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundColor(UIColor::clearColor());
    button->titleLabel()->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
    button->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    button->setTitle(uppercaseText(title), UIControlStateNormal);
    button->setContentHorizontalAlignment(alignment);
    holder.addSubview(button);
    return button;
}

}  // namespace

// The owner is the screen being loaded; every button action below is bound to it.
UINib::Contents ArtworkDetailsViewController_iPad::padNib(const std::shared_ptr<UIResponder>& owner) {
    using Screen = ArtworkDetailsViewController_iPad;
    const CGFloat width = kPadDetailsScreenWidth, height = kPadDetailsScreenHeight;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // The grid runs under the bar; its first row starts below the header.
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // These are the portrait values at build time; the layout delegate methods below supply the
    // values for the current orientation afterwards.
    layout->setItemSize(Screen::kPortraitItemSize);
    layout->setMinimumInteritemSpacing(Screen::kSideInset);
    layout->setMinimumLineSpacing(Screen::kLineSpacing);
    auto grid = std::make_shared<UICollectionViewWithNoData>(CGRectMake(0, 0, width, height), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    // The content starts 64 points down, below the translucent bar. The matching offset of -64
    // makes the grid open at rest with its top just under the bar, not under the bar itself.
    grid->setContentInset(UIEdgeInsets{kPadDetailsBarHeight, 0, 0, 0});
    clearBannerArea(*grid);
    grid->setContentOffset(CGPointMake(0, -kPadDetailsBarHeight), false);
    root->addSubview(grid);

    // The header: the banner above the details strip, which keeps to the bottom.
    const CGFloat headerHeight = Screen::kPortraitHeaderHeight;
    // In portrait with a banner the header is 458 points high. The banner takes the top 377 points
    // (458 - 81) and the details strip the last 81.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, width, headerHeight));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->setBackgroundColor(UIColor::clearColor());
    auto banner = std::make_shared<UIImageView>(CGRectMake(0, 0, width, headerHeight - kPadDetailsStripHeight));
    // The flexible height lets the banner grow or shrink with the header, while the strip's
    // flexible top margin keeps it on the header's bottom edge.
    banner->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    banner->setContentMode(UIViewContentModeScaleAspectFill);
    banner->setClipsToBounds(true);
    banner->setBackgroundColor(UIColor::colorWithHexString("111111"));
    header->addSubview(banner);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    // Centred in the banner area, at (384, 188.5) in the built tree; the flexible margins on all
    // sides keep it centred.
    spinner->setCenter(CGPointMake(width / 2, (headerHeight - kPadDetailsStripHeight) / 2));
    spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    spinner->setHidesWhenStopped(true);
    header->addSubview(spinner);

    auto details =
        std::make_shared<UIView>(CGRectMake(0, headerHeight - kPadDetailsStripHeight, width, kPadDetailsStripHeight));
    details->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    details->setBackgroundColor(UIColor::colorWithHexString("262626"));
    header->addSubview(details);
    auto title = std::make_shared<UILabel>(CGRectMake(16, 10, 480, 34));
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(26));
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    details->addSubview(title);
    auto genres = std::make_shared<UILabel>(CGRectMake(16, 46, 480, 22));
    genres->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    genres->setFont(AppearanceManager::helveticaNeueLightFontOfSize(15));
    genres->setTextColor(UIColor::colorWithHexString("acabab"));
    genres->setBackgroundColor(UIColor::clearColor());
    details->addSubview(genres);
    // The x is 768 - 16 - 160 = 592, keeping a 16-point right margin. The flexible left margin
    // holds that margin as the width changes, matching groupButtonRightMargin.
    auto group = std::make_shared<VideoGroupSelectorButton>(CGRectMake(width - 16 - 160, 22, 160, 36));
    group->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    group->titleLabel()->setFont(AppearanceManager::helveticaNeueLightFontOfSize(20));
    group->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    group->setImage(UIImage::imageNamed("groupSelectorArrow"), UIControlStateNormal);
    group->setBackgroundColor(UIColor::clearColor());
    // The title from the left, the chevron after it.
    group->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    details->addSubview(group);
    // The header rides on the grid, above its first row.
    grid->addSubview(header);

    // The bar's right item.
    auto actions = std::make_shared<UIView>(CGRectMake(0, 0, kPadActionsWidth, kPadActionsHeight));
    actions->setBackgroundColor(UIColor::clearColor());
    // Report and favourites align to the right, so their text ends at the edge nearest the next
    // button.
    auto report =
        padDetailsTextButton(*actions, kPadReportFrame, "Report problem", UIControlContentHorizontalAlignmentRight);
    auto favorites =
        padDetailsTextButton(*actions, kPadFavoritesFrame, "Add to library", UIControlContentHorizontalAlignmentRight);
    auto separator = std::make_shared<UIView>(kPadSeparatorFrame);
    separator->setBackgroundColor(UIColor::colorWithHexString("6d6d6d"));
    actions->addSubview(separator);
    auto info = padDetailsTextButton(*actions, kPadInfoFrame, "Description", UIControlContentHorizontalAlignmentCenter);
    auto share = padDetailsTextButton(*actions, kPadShareFrame, "Share", UIControlContentHorizontalAlignmentRight);

    connectGrid(owner, *grid);
    using Binder = ArtworkListViewController;
    // Each button calls the owner's member function of this screen class through the list
    // controller's binder.
    Binder::bindAction(*report, UIControlEventTouchUpInside, owner, &Screen::reportProblemButtonClicked);
    Binder::bindAction(*favorites, UIControlEventTouchUpInside, owner, &Screen::favoritesButtonClicked);
    Binder::bindAction(*info, UIControlEventTouchUpInside, owner, &Screen::infoButtonClicked);
    Binder::bindAction(*share, UIControlEventTouchUpInside, owner, &Screen::shareButtonClicked);
    Binder::bindAction(*group, UIControlEventTouchUpInside, owner, &Screen::groupSelectorButtonClicked);

    UINib::Contents contents;
    // The actions view is in no view tree; it is handed over as a top-level object and through its
    // outlet, so the screen can put it in the bar.
    contents.topLevelObjects = {root, header, actions};
    // This class stores three of these outlets itself; the rest go to the base class.
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"headerView", header},
                        {"bannerImageView", banner},
                        {"indicatorView", spinner},
                        {"detailsView", details},
                        {"artworkTitleLabel", title},
                        {"artworkCategoriesLabel", genres},
                        {"groupSelectorButton", group},
                        {"actionsView", actions},
                        {"reportProblemButton", report},
                        {"favoritesButton", favorites},
                        {"infoSeparatorView", separator},
                        {"infoButton", info},
                        {"shareButton", share}};
    return contents;
}

ArtworkDetailsViewController_iPad::ArtworkDetailsViewController_iPad(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController("ArtworkDetailsViewController_iPad", std::move(artwork)) {
    // Registration is requested on every construction, but the once-guard below lets it run only
    // once.
    registerNib();
}

void ArtworkDetailsViewController_iPad::registerNib() {
    static dispatch_once_t once;
    // The nib's name is the one passed to the base constructor, so every instance loads this same
    // tree.
    dispatch_once(&once, [] { UINib::registerNib("ArtworkDetailsViewController_iPad", padNib); });
}

bool ArtworkDetailsViewController_iPad::isPortrait() const { return isPortraitOrientation(*this); }

void ArtworkDetailsViewController_iPad::setupAppearance() {
    // The holder's background stays the nib's (clear).
    ArtworkDetailsViewController::setupAppearance();
}

void ArtworkDetailsViewController_iPad::viewWillAppear(bool animated) {
    ArtworkDetailsViewController::viewWillAppear(animated);
    // Each appearance sets the header to the current orientation without animation, then reloads
    // the grid so the item sizes and insets match it.
    refreshViewHeaderForOrientation(interfaceOrientation(), 0);
    reloadGrid();
}

void ArtworkDetailsViewController_iPad::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    ArtworkDetailsViewController::willRotateToInterfaceOrientation(o, duration);
    // The header animates over the rotation's duration. The popover closes because its anchor x
    // depends on the orientation.
    refreshViewHeaderForOrientation(o, duration);
    closePopover();
    // Every cell and the insets take the new orientation's values.
    reloadGrid();
}

void ArtworkDetailsViewController_iPad::refreshViewHeaderForOrientation(UIInterfaceOrientation o, double duration) {
    auto header = headerView();
    if (!header) return;
    // For example, landscape with a banner gives 583, and no banner gives 81 in any orientation.
    const CGFloat height =
        hasBanner() ? bannerHeaderHeight(UIInterfaceOrientationIsPortrait(o)) : kNoBannerHeaderHeight;
    // The animation block holds the header weakly; if the header is gone when it runs, nothing
    // changes.
    std::weak_ptr<UIView> weakHeader = header;
    UIView::animateWithDuration(duration, [weakHeader, height] {
        if (auto h = weakHeader.lock()) h->setHeight(height);
    });
}

void ArtworkDetailsViewController_iPad::refreshHeader() { refreshViewHeaderForOrientation(interfaceOrientation(), 0); }

void ArtworkDetailsViewController_iPad::updateFavoritesButton() {
    auto button = favoritesButton();
    if (!button || !artwork()) return;
    // An unknown favourites state counts as not in the library, so the button offers to add.
    const bool inFavorites = artwork()->inFavorites().value_or(false);
    button->setTitle(uppercaseText(inFavorites ? "Remove from library" : "Add to library"), UIControlStateNormal);
}

void ArtworkDetailsViewController_iPad::infoButtonClicked() {
    auto navigation = navigationController();
    // Needs both a navigation controller and an artwork; a missing description shows as empty
    // text.
    if (navigation && artwork())
        DescriptionPopupVC_iPad::showOnViewController(*navigation, artwork()->desc().value_or(""));
}

// ---- popovers ----

void ArtworkDetailsViewController_iPad::presentPopover(const std::shared_ptr<UIViewController>& content, CGRect anchor,
                                                       UIPopoverArrowDirection direction) {
    // The member holds only the latest popover, and closePopover dismisses that one.
    _customPopoverController = std::make_shared<ZQPopoverController>(content);
    _customPopoverController->presentPopoverFromRect(anchor, view(), direction, true);
}

void ArtworkDetailsViewController_iPad::closePopover() {
    // Before any popover has been shown, this does nothing.
    if (_customPopoverController) _customPopoverController->dismissPopoverAnimated(true);
}

void ArtworkDetailsViewController_iPad::groupSelectorButtonClicked() {
    // A group can be chosen only with an artwork and a loaded view.
    if (!artwork() || !isViewLoaded()) return;
    auto content = std::make_shared<VideoGroupPopoverContentVC>(*artwork());
    content->setDelegate(std::static_pointer_cast<ArtworkDetailsViewController_iPad>(sharedController()));
    auto details = detailsView();
    auto screenView = view();
    if (!details) return;
    // Under the details strip, arrow up; above it, arrow down, when the list
    // would run past the bottom of the view.
    const CGRect strip = screenView->convertRectFromView(details->frame(), details->superview().get());
    UIPopoverArrowDirection direction = UIPopoverArrowDirectionUp;
    // For example, a strip at y 441 with height 81 gives y 522. A 500-point list then ends at 1022
    // within a 1024 view, so the arrow points up. A 600-point list would pass the bottom, so the
    // anchor moves to 441 with the arrow down.
    CGFloat y = strip.origin.y + details->height();
    if (y + content->contentSize().height > screenView->height()) {
        direction = UIPopoverArrowDirectionDown;
        y = strip.origin.y;
    }
    const CGFloat x = isPortrait() ? kGroupPopoverPortraitX : kGroupPopoverLandscapeX;
    // The anchor has zero height, 310 points wide, at x 534 in portrait or 902 in landscape.
    presentPopover(content, CGRectMake(x, y, kGroupPopoverWidth, 0), direction);
}

bool ArtworkDetailsViewController_iPad::didSelectVideoGroupNumber(std::int64_t groupNumber) {
    closePopover();
    // The popover is closed before the group changes; returning true reports the choice as
    // handled.
    selectVideoGroupNumber(groupNumber);
    return true;
}

void ArtworkDetailsViewController_iPad::shareButtonClicked() {
    auto content = std::make_shared<SharePopoverContentVC>();
    content->setDelegate(std::static_pointer_cast<ArtworkDetailsViewController_iPad>(sharedController()));
    CGRect anchor = kSharePopoverAnchor;
    // Only the anchor's x depends on the orientation: 540 in portrait, 800 in landscape. Its y of
    // 34 and size come from the shared anchor.
    anchor.origin.x = isPortrait() ? kSharePopoverPortraitX : kSharePopoverLandscapeX;
    presentPopover(content, anchor, UIPopoverArrowDirectionUp);
}

bool ArtworkDetailsViewController_iPad::didSelectedSharingBy(long index) {
    // The share is sent with the iPad device tag before the popover closes.
    shareBy(index, kSharingDeviceIPad);
    closePopover();
    return true;
}

// ---- grid ----

std::optional<CGSize> ArtworkDetailsViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath&) {
    // The index path is ignored, so all items in an orientation have the same size.
    return isPortrait() ? kPortraitItemSize : kLandscapeItemSize;
}

std::optional<UIEdgeInsets> ArtworkDetailsViewController_iPad::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    auto details = detailsView();
    // The top inset leaves room for the header. With a banner it is 458 or 583; without one it is
    // the strip's current height, which is 81 from the nib, or 0 before the strip is loaded.
    const CGFloat top = hasBanner() ? bannerHeaderHeight(isPortrait()) : (details ? details->height() : 0);
    return UIEdgeInsets{top, kSideInset, 0, kSideInset};
}

std::optional<CGFloat> ArtworkDetailsViewController_iPad::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    return kLineSpacing;
}

void ArtworkDetailsViewController_iPad::scrollViewDidScroll(UIScrollView& scrollView) {
    // Without a banner the header is only the strip, so there is nothing to stretch.
    if (!hasBanner()) return;
    auto banner = bannerImageView();
    auto details = detailsView();
    if (!banner || !details) return;
    // The banner's resting height is the header height minus the strip. In portrait that is 458 -
    // 81 = 377, and the frame changes only when stretchedBannerFrame returns one.
    const CGFloat resting = bannerHeaderHeight(isPortrait()) - details->height();
    if (auto frame = stretchedBannerFrame(resting, scrollView.contentOffset().y, scrollView.width()))
        banner->setFrame(*frame);
}

// These three outlets are kept weakly here, and a wrong-typed object is stored as null through the
// cast. Any other name goes to the base class.
bool ArtworkDetailsViewController_iPad::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "infoSeparatorView") {
        _infoSeparatorView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "shareButton") {
        _shareButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "reportProblemButton") {
        _reportProblemButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    return ArtworkDetailsViewController::setOutlet(name, object);
}

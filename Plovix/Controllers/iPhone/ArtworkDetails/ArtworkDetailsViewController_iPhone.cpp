/*
 * Builds and runs the iPhone details screen. A registered nib function makes the whole view tree
 * in code: the grid, the header with its banner and details strip, the bar buttons, the group
 * wheel's toolbar and a hidden text field. It wires their actions to the owning screen and hands
 * the views back by outlet name. The grid's top section inset follows the header's height, so the
 * videos start below the banner or the strip, and scrolling stretches the banner only while the
 * full banner header is shown. The group wheel is made on the first tap and set as the hidden
 * field's input view, so making that field first responder raises the wheel like a keyboard; Done
 * applies the wheel's choice. The share sheet and the report page both go through the window's
 * root screen.
 */
#include "Controllers/iPhone/ArtworkDetails/ArtworkDetailsViewController_iPhone.h"

#include "Categories/UIViewController+WindowRoot.h"
#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINib.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"
#include "Views/AdsPlaceholderView.h"

namespace {

// The translucent bar's height. Both the grid's top content inset and its starting offset of -64
// use it, so the first row opens just below the bar.
constexpr CGFloat kPhoneDetailsBarHeight = 64;
// The gap between cells, used for both spacings here and for the left and right section insets in
// collectionViewLayoutInsetForSectionAtIndex.
constexpr CGFloat kPhoneDetailsInset = 2;
// Two videos to a row.
constexpr CGSize kPhoneDetailsCell{157, 88};

// Makes an image-only button with a clear background at the given frame; the three bar buttons
// share it.
std::shared_ptr<UIButton> phoneDetailsBarButton(CGRect frame, const std::string& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

// The loader given to UINib::registerNib. It builds the views, binds their actions to owner, and
// returns the top-level objects with the outlet names that setOutlet reads.
UINib::Contents phoneDetailsNib(const std::shared_ptr<UIResponder>& owner) {
    using Screen = ArtworkDetailsViewController_iPhone;
    // The design size; the autoresizing masks below adapt the views to the real screen.
    const CGFloat width = 320, height = 568;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // Only there to raise the group wheel with its toolbar.
    auto fake = std::make_shared<UITextField>(CGRectMake(0, 0, 1, 1));
    // Hidden and one point square: only its input view and its accessory view are ever seen.
    fake->setHidden(true);
    root->addSubview(fake);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(kPhoneDetailsCell);
    layout->setMinimumInteritemSpacing(kPhoneDetailsInset);
    layout->setMinimumLineSpacing(kPhoneDetailsInset);
    auto grid = std::make_shared<UICollectionViewWithNoData>(CGRectMake(0, 0, width, height), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    // Under the translucent bar.
    grid->setContentInset(UIEdgeInsets{kPhoneDetailsBarHeight, 0, 0, 0});
    clearBannerArea(*grid);
    // Starts at the top of the inset, so nothing is hidden under the bar when the screen opens.
    grid->setContentOffset(CGPointMake(0, -kPhoneDetailsBarHeight), false);
    root->addSubview(grid);

    // The header: the banner above the details strip, which keeps to the
    // header's bottom when the header loses its banner.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, width, Screen::kHeaderBannerHeight));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->setClipsToBounds(false);
    const CGFloat strip = Screen::kHeaderPlainHeight;
    // The banner fills the header above the strip: 197 - 40 = 157 points tall. Its flexible height
    // lets it follow the header's frame.
    auto banner = std::make_shared<UIImageView>(CGRectMake(0, 0, width, Screen::kHeaderBannerHeight - strip));
    banner->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    banner->setContentMode(UIViewContentModeScaleAspectFill);
    banner->setClipsToBounds(true);
    banner->setBackgroundColor(UIColor::colorWithHexString("141414"));
    header->addSubview(banner);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    // Centred in the banner area, at (160, 78.5).
    spinner->setCenter(CGPointMake(width / 2, (Screen::kHeaderBannerHeight - strip) / 2));
    spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    spinner->setHidesWhenStopped(true);
    header->addSubview(spinner);

    // The strip sits at y 157 with a flexible top margin. When refreshHeaderView shrinks the
    // header to 40 points, the strip moves to y 0 and the banner's flexible height takes it to 0
    // points.
    auto details = std::make_shared<UIView>(CGRectMake(0, Screen::kHeaderBannerHeight - strip, width, strip));
    details->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    details->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
    auto title = std::make_shared<UILabel>(CGRectMake(8, 3, 190, 19));
    title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    details->addSubview(title);
    auto genres = std::make_shared<UILabel>(CGRectMake(8, 22, 190, 14));
    genres->setFont(AppearanceManager::helveticaNeueLightFontOfSize(11));
    genres->setTextColor(UIColor::colorWithHexString("9a9a9a"));
    genres->setBackgroundColor(UIColor::clearColor());
    details->addSubview(genres);
    // Eight points from the right edge (320 - 108 + 100 = 312), and kept there by its flexible
    // left margin.
    auto selector = std::make_shared<VideoGroupSelectorButton>(CGRectMake(width - 108, 5, 100, 30));
    selector->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    selector->setImage(UIImage::imageNamed("groupSelectorArrow"), UIControlStateNormal);
    // The title first, the arrow after it (the button sizes itself to both).
    selector->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    selector->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 14));
    selector->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    details->addSubview(selector);
    header->addSubview(details);
    // In the view until setupAppearance puts it on the grid.
    root->addSubview(header);

    // The bar buttons: description, favourites, share.
    auto actions = std::make_shared<UIView>(CGRectMake(0, 0, 3 * 40, 44));
    auto info = phoneDetailsBarButton(CGRectMake(0, 0, 40, 44), "infoIcon");
    auto favorites = phoneDetailsBarButton(CGRectMake(40, 0, 40, 44), "addToFavoritesIcon_iPhone");
    auto share = phoneDetailsBarButton(CGRectMake(80, 0, 40, 44), "shareIcon");
    actions->addSubview(info);
    actions->addSubview(favorites);
    actions->addSubview(share);

    // The bar over the group wheel.
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, width, 44));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    toolbar->setBarStyle(UIBarStyleBlack);
    toolbar->setTranslucent(true);
    // The Done closure holds the screen weakly, because the screen keeps the toolbar strongly and
    // a strong capture would keep both alive. An owner that is null or not this class leaves the
    // weak pointer empty, so the tap does nothing.
    std::weak_ptr<Screen> weak = std::dynamic_pointer_cast<Screen>(owner);
    auto done = std::make_shared<UIBarButtonItem>(std::string("Done"), UIBarButtonItemStyleDone, owner.get(),
                                                  [weak](UIBarButtonItem&) {
                                                      if (auto screen = weak.lock())
                                                          screen->groupToolbarDoneButtonClicked();
                                                  });
    done->setTintColor(AppearanceManager::appDarkYellowColor());
    // The flexible space pushes Done to the bar's right end.
    toolbar->setItems({std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr), done});

    Screen::connectGrid(owner, *grid);
    ArtworkListViewController::bindAction(*favorites, UIControlEventTouchUpInside, owner,
                                          &Screen::favoritesButtonClicked);
    ArtworkListViewController::bindAction(*info, UIControlEventTouchUpInside, owner, &Screen::infoButtonClicked);
    ArtworkListViewController::bindAction(*share, UIControlEventTouchUpInside, owner, &Screen::actionsButtonClicked);
    ArtworkListViewController::bindAction(*selector, UIControlEventTouchUpInside, owner,
                                          &Screen::groupSelectorButtonClicked);

    UINib::Contents contents;
    // The actions strip and the toolbar are not under root, so they are listed as top-level
    // objects of their own.
    contents.topLevelObjects = {root, actions, toolbar};
    // The names match the ones the setOutlet overrides check. This class takes
    // videoGroupToolbarView and fakeTextField and passes the rest to ArtworkDetailsViewController.
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"headerView", header},
                        {"bannerImageView", banner},
                        {"indicatorView", spinner},
                        {"detailsView", details},
                        {"artworkTitleLabel", title},
                        {"artworkCategoriesLabel", genres},
                        {"groupSelectorButton", selector},
                        {"actionsView", actions},
                        {"favoritesButton", favorites},
                        {"infoButton", info},
                        {"videoGroupToolbarView", toolbar},
                        {"fakeTextField", fake}};
    return contents;
}

}  // namespace

// registerNib makes sure the nib name handed to the base class has a loader before the view is
// loaded.
ArtworkDetailsViewController_iPhone::ArtworkDetailsViewController_iPhone(std::shared_ptr<ArtworkEntity> artwork)
    : ArtworkDetailsViewController("ArtworkDetailsViewController_iPhone", std::move(artwork)) {
    registerNib();
}

void ArtworkDetailsViewController_iPhone::registerNib() {
    // The first call registers the loader; every later call, from any screen, does nothing.
    static dispatch_once_t once;
    dispatch_once(&once, [] { UINib::registerNib("ArtworkDetailsViewController_iPhone", phoneDetailsNib); });
}

void ArtworkDetailsViewController_iPhone::setupAppearance() {
    // Makes the bar buttons' strip see-through, then lets the base class do the shared setup.
    if (auto actions = actionsView()) actions->setBackgroundColor(UIColor::clearColor());
    ArtworkDetailsViewController::setupAppearance();
}

void ArtworkDetailsViewController_iPhone::refreshHeaderView() {
    auto header = headerView();
    if (!header) return;
    auto frame = header->frame();
    // Keeps the origin and width. Autoresizing then sizes the banner and strip as the header goes
    // between 157 + 40 and 0 + 40 points.
    frame.size.height = hasBanner() ? kHeaderBannerHeight : kHeaderPlainHeight;
    header->setFrame(frame);
}

void ArtworkDetailsViewController_iPhone::updateFavoritesButton() {
    auto button = favoritesButton();
    if (!button || !artwork()) return;
    // An unknown favourite state counts as not a favourite, so it shows the add icon.
    const bool favorite = artwork()->inFavorites().value_or(false);
    button->setImage(UIImage::imageNamed(favorite ? "removeFromFavoritesIcon_iPhone" : "addToFavoritesIcon_iPhone"),
                     UIControlStateNormal);
}

void ArtworkDetailsViewController_iPhone::infoButtonClicked() {
    auto navigation = navigationController();
    // Does nothing when the screen is not in a navigation stack.
    if (!navigation) return;
    navigation->pushViewController(ArtworkDescriptionViewController_iPhone::descriptionControllerWithArtwork(artwork()),
                                   true);
}

void ArtworkDetailsViewController_iPhone::groupSelectorButtonClicked() {
    auto fake = fakeTextField();
    if (!artwork() || !fake) return;
    // The wheel is made on the first tap only, and fixed to the hidden field as its keyboard with
    // the toolbar above it; later taps reuse it.
    if (!_videoGroupPickerView) {
        _videoGroupPickerView = VideoGroupPickerView::create(kPickerFrame);
        fake->setInputView(_videoGroupPickerView);
        fake->setInputAccessoryView(_videoGroupToolbarView);
    }
    // Refilled on every tap, so the wheel shows the artwork's current groups.
    _videoGroupPickerView->updateWithArtwork(*artwork());
    // Making the hidden field first responder brings up its input view, the wheel, in place of a
    // keyboard.
    fake->becomeFirstResponder();
}

void ArtworkDetailsViewController_iPhone::groupToolbarDoneButtonClicked() {
    // Applies the wheel's choice only if the wheel was ever made; the wheel goes down in any case.
    if (_videoGroupPickerView) selectVideoGroupNumber(_videoGroupPickerView->selectedGroupNumber());
    if (auto fake = fakeTextField()) fake->resignFirstResponder();
}

std::optional<UIEdgeInsets> ArtworkDetailsViewController_iPhone::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    auto details = detailsView();
    // With a banner, the videos start below the whole 197-point header. Without one, they start
    // below the strip's real height, or 40 points when the strip outlet is missing. Left and right
    // keep the 2-point gap: 2 + 157 + 2 + 157 + 2 = 320.
    const CGFloat top = hasBanner() ? kHeaderBannerHeight : (details ? details->height() : kHeaderPlainHeight);
    return UIEdgeInsets{top, kPhoneDetailsInset, 0, kPhoneDetailsInset};
}

void ArtworkDetailsViewController_iPhone::scrollViewDidScroll(UIScrollView& scrollView) {
    auto header = headerView();
    auto banner = bannerImageView();
    // Stretches only while the header is at full banner height; at 40 points there is no banner to
    // stretch.
    if (!header || !banner || header->height() != kHeaderBannerHeight) return;
    // Passes the banner's resting height of 157 with the current offset and width. When no frame
    // comes back, the banner is left as it is.
    auto frame = stretchedBannerFrame(kHeaderBannerHeight - kHeaderPlainHeight, scrollView.contentOffset().y,
                                      scrollView.bounds().size.width);
    if (frame) banner->setFrame(*frame);
}

void ArtworkDetailsViewController_iPhone::showShareSheet(bool withReport) {
    // The report button is only ever appended last, so the first three buttons keep their places
    // either way.
    std::vector<std::string> buttons{uppercaseText("Facebook"), uppercaseText("Twitter"), uppercaseText("Email")};
    if (withReport) buttons.push_back(uppercaseText("Report problem"));
    // The delegate is this screen as found through sharedController; a screen that is not a
    // UIActionSheetDelegate gives an empty delegate.
    auto self = std::dynamic_pointer_cast<UIActionSheetDelegate>(sharedController());
    auto sheet =
        std::make_shared<UIActionSheet>(std::string(), self, uppercaseText("Cancel"), std::nullopt, std::move(buttons));
    sheet->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
    // Shown in the window's root view so it covers the whole window; with no root screen, nothing
    // is shown.
    if (auto root = windowRootViewController(*this)) sheet->showInView(root->view());
}

void ArtworkDetailsViewController_iPhone::openReportPage() {
    auto url = reportProblemURLString();
    auto drawer = windowRootViewController(*this);
    // Needs both a report URL and the window's root screen; otherwise nothing happens.
    if (!url || !drawer) return;
    auto page = WebViewController_iPhone::webViewControllerWithURL(*url);
    drawer->presentViewController(std::make_shared<UINavigationControllerExtended>(page), true);
}

bool ArtworkDetailsViewController_iPhone::setOutlet(const std::string& name,
                                                    const std::shared_ptr<UIResponder>& object) {
    // Only these two names are kept by this class; every other name goes to the base class.
    if (name == "videoGroupToolbarView") {
        _videoGroupToolbarView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "fakeTextField") {
        // Held weakly, because root keeps the field in its tree.
        _fakeTextField = std::dynamic_pointer_cast<UITextField>(object);
        return true;
    }
    return ArtworkDetailsViewController::setOutlet(name, object);
}

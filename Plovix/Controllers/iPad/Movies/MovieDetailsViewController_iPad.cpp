/*
 * Builds the iPad movie details screen in code, registered once as a nib factory, and runs its
 * info block, bar buttons and share popover. The factory returns a root holding the grid and an
 * info header, plus a separate strip of report, favourites and share buttons, all as named
 * outlets. layoutInfoBlock frames the header's views from one of two fixed layouts and sets the
 * header's height. setupAppearance runs it for the current orientation, and rotation reruns it for
 * the target one. Share opens a popover whose anchor moves with the orientation, and the report
 * button stays dimmed until canReportAboutProblems enables it.
 */
#include "Controllers/iPad/Movies/MovieDetailsViewController_iPad.h"

#include "Categories/UIViewController+Orientation.h"
#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/SharingManager.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINib.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/TrailerButton.h"

namespace {

// Used both for the base constructor and for the registration, so the factory sits under the name
// the screen is built with.
constexpr const char* kMdPadNibName = "MovieDetailsViewController_iPad";

struct MdPadGridGeometry {
    CGSize itemSize;
    CGFloat margin;  // the section's side insets and the line spacing
};
// Both sets fill a row exactly: 3 + 5 × 150 + 4 × 3 + 3 = 768 in portrait, and 4 + 6 × 166 + 5 × 4
// + 4 = 1024 in landscape.
constexpr MdPadGridGeometry kMdPadGridPortrait{{150, 220}, 3};
constexpr MdPadGridGeometry kMdPadGridLandscape{{166, 244}, 4};

// Portrait: poster and its texts on the left, the panel on the right, the
// description across the width below. Landscape: the texts and the
// description in a column between poster and panel.
const MovieDetailsViewController_iPad::InfoBlockLayout kMdPadPortraitLayout{
    {{20, 353}, {220, 46}}, {{20, 401}, {220, 20}},  {{20, 423}, {220, 36}},  {{20, 461}, {220, 20}},
    {{20, 491}, {220, 36}}, {{20, 547}, {728, 140}}, {{250, 20}, {508, 438}}, 697};
// In landscape the 438-high rect from y 20 and the 254-high rect from y 204 both end at 458, 20
// short of the final 478. In portrait the 728-wide rect spans 20 to 748 of 768 and ends at 687, 10
// short of 697.
const MovieDetailsViewController_iPad::InfoBlockLayout kMdPadLandscapeLayout{
    {{256, 20}, {234, 46}},  {{256, 68}, {234, 20}},   {{256, 90}, {234, 36}},  {{256, 128}, {234, 20}},
    {{256, 158}, {234, 36}}, {{256, 204}, {234, 254}}, {{506, 20}, {508, 438}}, 478};

// The bar's text buttons, right to left: share, favourites, report.
constexpr CGFloat kMdPadBarHeight = 44, kMdPadShareWidth = 80, kMdPadFavoritesWidth = 190, kMdPadReportWidth = 110;

// Bar buttons show a dark yellow title normally and a grey one when disabled, which is how the
// report button reads while dimmed.
std::shared_ptr<UIButton> mdPadBarButton(CGRect frame, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithHexString("6d6d6d"), UIControlStateDisabled);
    if (auto label = button->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    return button;
}

// Labels start with a zero frame; layoutInfoBlock places them once the orientation is known.
std::shared_ptr<UILabel> mdPadLabel(const UIFont& font, UIColor colour, long lines) {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(font);
    label->setTextColor(colour);
    label->setNumberOfLines(lines);
    return label;
}

using MdPadScreen = MovieDetailsViewController_iPad;

// Builds the portrait tree, 768 × 1024 under a 64-point bar, with the root and the actions strip
// as its top-level objects. The header is added to the root at the portrait block height and is
// resized later by layoutInfoBlock. The owner is used to wire the grid and the button taps.
UINib::Contents mdPadNib(const std::shared_ptr<UIResponder>& owner) {
    const CGFloat width = 768, height = 1024, bar = 64;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(kMdPadGridPortrait.itemSize);
    layout->setMinimumInteritemSpacing(kMdPadGridPortrait.margin);
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, bar, width, height - bar), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    clearBannerArea(*grid);
    root->addSubview(grid);

    // The info block; the screen moves it into the grid and places its views.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, width, kMdPadPortraitLayout.height));
    header->setBackgroundColor(UIColor::clearColor());
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto posterContainer = std::make_shared<UIView>(MdPadScreen::kPosterFrame);
    posterContainer->setBackgroundColor(UIColor::colorWithHexString("2a2a2a"));
    // The poster fills its container exactly, and the spinner sits at the poster's centre on top
    // of it.
    auto poster = std::make_shared<UIImageView>(
        CGRectMake(0, 0, MdPadScreen::kPosterFrame.size.width, MdPadScreen::kPosterFrame.size.height));
    // Aspect fill with clipping crops the image to the container instead of letterboxing it.
    poster->setContentMode(UIViewContentModeScaleAspectFill);
    poster->setClipsToBounds(true);
    posterContainer->addSubview(poster);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    spinner->setHidesWhenStopped(true);
    spinner->setCenter(CGPointMake(poster->width() / 2, poster->height() / 2));
    posterContainer->addSubview(spinner);
    header->addSubview(posterContainer);

    auto title = mdPadLabel(AppearanceManager::helveticaNeueBoldFontOfSize(18), UIColor::whiteColor(), 2);
    auto year =
        mdPadLabel(AppearanceManager::helveticaNeueLightFontOfSize(15), UIColor::colorWithHexString("acabab"), 1);
    auto genres =
        mdPadLabel(AppearanceManager::helveticaNeueLightFontOfSize(14), UIColor::colorWithHexString("acabab"), 2);
    auto imdb = mdPadLabel(AppearanceManager::helveticaNeueLightFontOfSize(15), AppearanceManager::appYellowColor(), 1);
    auto trailer = std::make_shared<TrailerButton>(CGRectMake(0, 0, 220, 36));
    trailer->setTitle(std::string("WATCH TRAILER"), UIControlStateNormal);
    trailer->setImage(UIImage::imageNamed("trailerIcon"), UIControlStateNormal);
    trailer->setTitleEdgeInsets(UIEdgeInsets{0, 8, 0, 0});
    trailer->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    if (auto label = trailer->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", 16));
    trailer->layer()->setBorderWidth(1);
    trailer->layer()->setBorderColor(AppearanceManager::appDarkYellowColor());
    trailer->layer()->setCornerRadius(4);
    trailer->setAlpha(0);
    auto description = std::make_shared<UITextView>(CGRectZero);
    description->setBackgroundColor(UIColor::clearColor());
    description->setTextColor(UIColor::whiteColor());
    description->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
    description->setEditable(false);
    // The panel host is an empty, clear view whose frame also comes from layoutInfoBlock.
    auto panelHost = std::make_shared<UIView>(CGRectZero);
    panelHost->setBackgroundColor(UIColor::clearColor());
    for (const auto& view :
         std::initializer_list<std::shared_ptr<UIView>>{title, year, genres, imdb, trailer, description, panelHost})
        header->addSubview(view);
    root->addSubview(header);

    // The bar's buttons, the screen's right navigation item.
    const CGFloat actionsWidth = kMdPadReportWidth + kMdPadFavoritesWidth + kMdPadShareWidth;
    auto actions = std::make_shared<UIView>(CGRectMake(0, 0, actionsWidth, kMdPadBarHeight));
    actions->setBackgroundColor(UIColor::clearColor());
    auto report = mdPadBarButton(CGRectMake(0, 0, kMdPadReportWidth, kMdPadBarHeight), uppercaseText("Report"));
    auto favorites = mdPadBarButton(CGRectMake(kMdPadReportWidth, 0, kMdPadFavoritesWidth, kMdPadBarHeight),
                                    uppercaseText("Add to library"));
    auto share =
        mdPadBarButton(CGRectMake(kMdPadReportWidth + kMdPadFavoritesWidth, 0, kMdPadShareWidth, kMdPadBarHeight),
                       uppercaseText("Share"));
    for (const auto& button : {report, favorites, share}) actions->addSubview(button);
    // Dimmed until the panel says whether a report makes sense.
    report->setEnabled(false);
    // Alpha 0.5 and disabled match what canReportAboutProblems(false) sets, so both paths leave
    // the same look.
    report->setAlpha(0.5);

    // Only an owner of this screen's type becomes the grid's data source and delegate, and the
    // grid holds it through weak pointers.
    if (auto screen = std::dynamic_pointer_cast<MdPadScreen>(owner)) {
        grid->setDataSource(std::weak_ptr<UICollectionViewDataSource>(screen));
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>(screen));
    }
    using Binder = ArtworkListViewController;
    const auto tap = UIControlEventTouchUpInside;
    Binder::bindAction<MdPadScreen>(*favorites, tap, owner, &MdPadScreen::favoritesButtonClicked);
    Binder::bindAction<MdPadScreen>(*share, tap, owner, &MdPadScreen::shareButtonClicked);
    Binder::bindAction<MdPadScreen>(*report, tap, owner, &MdPadScreen::reportProblemButtonClicked);
    Binder::bindAction<MdPadScreen>(*trailer, tap, owner, &MdPadScreen::watchTrailerButtonClicked);

    UINib::Contents contents;
    contents.topLevelObjects = {root, actions};
    // setOutlet here keeps reportButton, shareButton and descriptionTextView. Every other name,
    // posterContrainerView spelled as here included, passes on to the base class.
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"headerView", header},
                        {"posterContrainerView", posterContainer},
                        {"posterImageView", poster},
                        {"indicatorView", spinner},
                        {"movieTitleLabel", title},
                        {"yearLabel", year},
                        {"genresLabel", genres},
                        {"imdbLabel", imdb},
                        {"trailerButton", trailer},
                        {"descriptionTextView", description},
                        {"videoInfoContainerView", panelHost},
                        {"actionsView", actions},
                        {"reportButton", report},
                        {"favoritesButton", favorites},
                        {"shareButton", share}};
    return contents;
}

}  // namespace

const MovieDetailsViewController_iPad::InfoBlockLayout& MovieDetailsViewController_iPad::infoBlockLayout(
    bool portrait) {
    return portrait ? kMdPadPortraitLayout : kMdPadLandscapeLayout;
}

MovieDetailsViewController_iPad::MovieDetailsViewController_iPad() : MovieDetailsViewController(kMdPadNibName) {
    registerNib();
}

// The artwork is set before the screen is returned, so the caller always receives a screen that
// already holds its movie.
std::shared_ptr<MovieDetailsViewController_iPad> MovieDetailsViewController_iPad::detailsControllerWithArtwork(
    std::shared_ptr<ArtworkEntity> artwork) {
    auto screen = std::make_shared<MovieDetailsViewController_iPad>();
    screen->setMovieArtwork(std::move(artwork));
    return screen;
}

// The same screen, returned as a plain UIViewController.
std::shared_ptr<UIViewController> MovieDetailsViewController_iPad::detailsControllerForArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return detailsControllerWithArtwork(artwork);
}

void MovieDetailsViewController_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { UINib::registerNib(kMdPadNibName, mdPadNib); });
}

// Base setup runs first. The shadow needs masksToBounds off to draw outside the container, and the
// explicit path from the current bounds spares the layer from deriving one from its contents. The
// info block is then laid out for the orientation in force.
void MovieDetailsViewController_iPad::setupAppearance() {
    MovieDetailsViewController::setupAppearance();
    if (auto container = posterContrainerView()) {
        auto layer = container->layer();
        layer->setShadowPath(CGPathCreateWithRect(container->bounds(), nullptr));
        layer->setMasksToBounds(false);
        layer->setShadowColor(UIColor::blackColor());
        layer->setShadowOffset(CGSizeMake(5, 5));
        layer->setShadowOpacity(0.5f);
    }
    layoutInfoBlock(isPortraitOrientation(*this));
}

// Does nothing without the header, and place skips each missing view. The header takes the chosen
// layout's height before updateBottomInset runs.
void MovieDetailsViewController_iPad::layoutInfoBlock(bool portrait) {
    auto header = headerView();
    if (!header) return;
    const auto& layout = infoBlockLayout(portrait);
    auto place = [](const std::shared_ptr<UIView>& view, CGRect frame) {
        if (view) view->setFrame(frame);
    };
    place(movieTitleLabel(), layout.title);
    place(yearLabel(), layout.year);
    place(genresLabel(), layout.genres);
    place(imdbLabel(), layout.imdb);
    place(trailerButton(), layout.trailer);
    place(descriptionTextView(), layout.description);
    place(videoInfoContainerView(), layout.panel);
    header->setHeight(layout.height);
    // Without "See Also" the block alone must still scroll to its end.
    updateBottomInset();
}

void MovieDetailsViewController_iPad::updateFavoritesButton() {
    auto button = favoritesButton();
    auto movie = movieArtwork();
    if (!button || !movie) return;
    // An unknown favourite state counts as not in the library, so the button offers to add.
    const bool favourite = movie->inFavorites().value_or(false);
    button->setTitle(uppercaseText(favourite ? "Remove from library" : "Add to library"), UIControlStateNormal);
}

void MovieDetailsViewController_iPad::fillDescription() {
    auto text = descriptionTextView();
    auto movie = movieArtwork();
    // A movie without a description clears the text view to an empty string.
    if (text && movie) text->setText(movie->desc().value_or(""));
}

void MovieDetailsViewController_iPad::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    MovieDetailsViewController::willRotateToInterfaceOrientation(o, duration);
    // Uses o, the orientation being rotated to, for the block's frames.
    layoutInfoBlock(UIInterfaceOrientationIsPortrait(o));
    // Items, insets and the header take the new orientation's sizes.
    if (auto grid = collectionView()) grid->reloadData();
}

void MovieDetailsViewController_iPad::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
    MovieDetailsViewController::didRotateFromInterfaceOrientation(from);
    // Only a visible popover is moved. This runs after the rotation, so shareAnchor picks the new
    // orientation's x.
    if (_customPopoverController && _customPopoverController->isPopoverVisible())
        _customPopoverController->repositionPopoverFromRect(shareAnchor(), view(), UIPopoverArrowDirectionUp);
}

CGRect MovieDetailsViewController_iPad::shareAnchor() const {
    // Keeps kShareAnchor's y and size and replaces only x with the orientation's constant.
    CGRect anchor = kShareAnchor;
    anchor.origin.x = isPortraitOrientation(*this) ? kShareAnchorPortraitX : kShareAnchorLandscapeX;
    return anchor;
}

void MovieDetailsViewController_iPad::shareButtonClicked() {
    // Each tap builds a new content and controller, replacing the stored one; the delegate is this
    // screen as a shared pointer.
    auto content = std::make_shared<SharePopoverContentVC>();
    content->setDelegate(std::static_pointer_cast<MovieDetailsViewController_iPad>(sharedController()));
    _customPopoverController = std::make_shared<ZQPopoverController>(content);
    _customPopoverController->presentPopoverFromRect(shareAnchor(), view(), UIPopoverArrowDirectionUp, true);
}

bool MovieDetailsViewController_iPad::didSelectedSharingBy(long index) {
    // Passes the chosen row and the screen's sharing text to SharingManager, closes the popover
    // and always reports the choice as handled.
    SharingManager::shared()->shareByIndex(index, sharingText());
    if (_customPopoverController) _customPopoverController->dismissPopoverAnimated(true);
    return true;
}

void MovieDetailsViewController_iPad::reportProblemButtonClicked() {
    auto url = reportProblemURL();
    // Without a report URL the tap does nothing.
    if (!url) return;
    // The popup is shown on the navigation controller when there is one, otherwise on this screen.
    UIViewController* host = navigationController().get();
    if (!host) host = this;
    WebViewPopupVC_iPad::showOnViewController(*host, uppercaseText("Report problem"), *url);
}

void MovieDetailsViewController_iPad::canReportAboutProblems(bool allowed) {
    auto button = reportButton();
    if (!button) return;
    // Alpha and enabled move together: 1 and enabled when allowed, 0.5 and disabled otherwise.
    // Without the button nothing changes.
    button->setAlpha(allowed ? 1.0 : 0.5);
    button->setEnabled(allowed);
}

std::optional<CGSize> MovieDetailsViewController_iPad::collectionViewLayoutSizeForItemAtIndexPath(
    UICollectionView&, UICollectionViewLayout&, const NSIndexPath&) {
    // Item size, insets and line spacing use the two grid sets: 150 × 220 with 3-point margins in
    // portrait, 166 × 244 with 4-point margins in landscape.
    return (isPortraitOrientation(*this) ? kMdPadGridPortrait : kMdPadGridLandscape).itemSize;
}

std::optional<UIEdgeInsets> MovieDetailsViewController_iPad::collectionViewLayoutInsetForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    const CGFloat margin = (isPortraitOrientation(*this) ? kMdPadGridPortrait : kMdPadGridLandscape).margin;
    return UIEdgeInsets{0, margin, 0, margin};
}

std::optional<CGFloat> MovieDetailsViewController_iPad::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    UICollectionView&, UICollectionViewLayout&, long) {
    return (isPortraitOrientation(*this) ? kMdPadGridPortrait : kMdPadGridLandscape).margin;
}

// An object of the wrong type casts to null but still counts as handled. All other names fall
// through to MovieDetailsViewController::setOutlet.
bool MovieDetailsViewController_iPad::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "reportButton") {
        _reportButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "shareButton") {
        _shareButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "descriptionTextView") {
        _descriptionTextView = std::dynamic_pointer_cast<UITextView>(object);
        return true;
    }
    return MovieDetailsViewController::setOutlet(name, object);
}

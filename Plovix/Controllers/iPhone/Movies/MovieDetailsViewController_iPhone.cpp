/*
 * Builds the iPhone movie details screen. A nib made in code lays a three-column grid under the
 * bar, with a header holding the poster, the facts, the trailer button, the description and a
 * panel container. It also builds a separate bar view with the favourites and share buttons, and
 * binds the buttons and outlets to the screen. Only the description label and button are caught
 * here; every other outlet goes to MovieDetailsViewController's setOutlet. This file adds the
 * favourites icon swap, fitting the description with its MORE button, and the share sheet, whose
 * chosen title routes to SharingManager or the report page.
 */
#include "Controllers/iPhone/Movies/MovieDetailsViewController_iPhone.h"

#include "Categories/UILabel+Sizes.h"
#include "Categories/UIViewController+WindowRoot.h"
#include "Controllers/Common/ArtworkList/ArtworkListViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DataManager+Downloads.h"
#include "Managers/SharingManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINib.h"
#include "UIKit/UIWindow.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/TrailerButton.h"

namespace {

// The share sheet's entries, before upper-casing, in their order.
constexpr const char* kMovieSheetFacebook = "Facebook";
constexpr const char* kMovieSheetTwitter = "Twitter";
constexpr const char* kMovieSheetEmail = "Email";
constexpr const char* kMovieSheetReport = "Report problem";

// The info block: poster and its facts side by side, the description, then
// the video-unit panel.
constexpr CGFloat kPhoneDetailsWidth = 320;
// The facts column starts 12 points past the poster's right edge (10 + 110 + 12 = 132) and runs
// 180 wide to x 312, leaving 8 points of margin on 320.
constexpr CGRect kPhonePosterFrame{{10, 10}, {110, 163}};
constexpr CGFloat kPhoneFactsLeft = 132, kPhoneFactsWidth = 180;
constexpr CGFloat kPhoneDescriptionTop = 184;
// The header is 310 + 318 = 628 points tall, so the panel ends exactly at the header's bottom.
constexpr CGFloat kPhonePanelTop = 310, kPhonePanelHeight = 318;

// Every label gets a clear background; a lines value of 0 lets the label wrap without limit.
std::shared_ptr<UILabel> phoneDetailsLabel(CGRect frame, const UIFont& font, const UIColor& colour, long lines) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(UIColor::clearColor());
    label->setNumberOfLines(lines);
    return label;
}

std::shared_ptr<UIButton> phoneDetailsIconButton(CGRect frame, const std::string& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

UINib::Contents phoneMovieDetailsNib(const std::shared_ptr<UIResponder>& owner) {
    const CGFloat width = kPhoneDetailsWidth, height = 568, bar = 64;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // Three posters to a row under the info block.
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(104, 180));
    layout->setMinimumInteritemSpacing(2);
    layout->setMinimumLineSpacing(2);
    // 104-point items with 2-point gaps and side insets fill 320 points exactly, three to a row,
    // with 10 points below the last row.
    layout->setSectionInset(UIEdgeInsets{2, 2, 10, 2});
    auto grid = std::make_shared<UICollectionView>(CGRectMake(0, bar, width, height - bar), layout);
    grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid->setBackgroundColor(UIColor::clearColor());
    clearBannerArea(*grid);
    root->addSubview(grid);

    // The header is added after the grid, so it draws above it; it stretches in width only.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, width, kPhonePanelTop + kPhonePanelHeight));
    header->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(header);

    auto posterContainer = std::make_shared<UIView>(kPhonePosterFrame);
    posterContainer->setBackgroundColor(UIColor::colorWithHexString("2a2a2a"));
    auto poster =
        std::make_shared<UIImageView>(CGRectMake(0, 0, kPhonePosterFrame.size.width, kPhonePosterFrame.size.height));
    poster->setContentMode(UIViewContentModeScaleAspectFill);
    poster->setClipsToBounds(true);
    // The spinner is centred on the poster box at (55, 81.5) and hides itself once stopped.
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    spinner->setCenter(CGPointMake(kPhonePosterFrame.size.width / 2, kPhonePosterFrame.size.height / 2));
    spinner->setHidesWhenStopped(true);
    posterContainer->addSubview(poster);
    posterContainer->addSubview(spinner);
    header->addSubview(posterContainer);

    const UIColor white = UIColor::whiteColor(), grey = UIColor::colorWithHexString("acabab");
    auto title = phoneDetailsLabel(CGRectMake(kPhoneFactsLeft, 8, kPhoneFactsWidth, 44),
                                   UIFont::fontWithName("HelveticaNeue", 17), white, 2);
    auto year = phoneDetailsLabel(CGRectMake(kPhoneFactsLeft, 54, kPhoneFactsWidth, 18),
                                  AppearanceManager::helveticaNeueLightFontOfSize(14), grey, 1);
    auto genres = phoneDetailsLabel(CGRectMake(kPhoneFactsLeft, 74, kPhoneFactsWidth, 36),
                                    AppearanceManager::helveticaNeueLightFontOfSize(13), grey, 2);
    auto imdb =
        phoneDetailsLabel(CGRectMake(kPhoneFactsLeft, 112, kPhoneFactsWidth, 18),
                          AppearanceManager::helveticaNeueLightFontOfSize(14), AppearanceManager::appYellowColor(), 1);
    auto trailer = std::make_shared<TrailerButton>(CGRectMake(kPhoneFactsLeft, 138, 120, 34));
    trailer->setTitle(std::string("TRAILER"), UIControlStateNormal);
    trailer->setImage(UIImage::imageNamed("trailerIcon"), UIControlStateNormal);
    trailer->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    trailer->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    trailer->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    trailer->setTitleEdgeInsets(UIEdgeInsets{0, 8, 0, 0});
    // The trailer button starts invisible, at alpha 0.
    trailer->setAlpha(0);
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{title, year, genres, imdb, trailer})
        header->addSubview(view);

    auto description = phoneDetailsLabel(CGRectMake(10, kPhoneDescriptionTop, width - 20, 90),
                                         AppearanceManager::helveticaNeueLightFontOfSize(14), white, 0);
    description->setLineBreakMode(NSLineBreakByTruncatingTail);
    header->addSubview(description);
    auto more = UIButton::buttonWithType(UIButtonTypeCustom);
    more->setFrame(CGRectMake(width - 90, kPhoneDescriptionTop + 92, 80, 24));
    more->setTitle(std::string("MORE"), UIControlStateNormal);
    more->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    more->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 14));
    more->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
    // MORE starts hidden; fillDescription shows it only for a text that fills the height limit.
    more->setHidden(true);
    header->addSubview(more);

    auto panelContainer = std::make_shared<UIView>(CGRectMake(0, kPhonePanelTop, width, kPhonePanelHeight));
    panelContainer->setBackgroundColor(UIColor::clearColor());
    panelContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->addSubview(panelContainer);

    // The bar's buttons: favourites and share.
    auto actions = std::make_shared<UIView>(CGRectMake(0, 0, 88, 44));
    auto favorites = phoneDetailsIconButton(CGRectMake(0, 0, 44, 44), "addToFavoritesIcon_iPhone");
    auto share = phoneDetailsIconButton(CGRectMake(44, 0, 44, 44), "shareIcon");
    actions->addSubview(favorites);
    actions->addSubview(share);

    using Screen = MovieDetailsViewController_iPhone;
    // The grid gets a data source and delegate only when the owner is this screen type; otherwise
    // it gets neither.
    if (auto screen = std::dynamic_pointer_cast<Screen>(owner)) {
        grid->setDataSource(std::weak_ptr<UICollectionViewDataSource>(screen));
        grid->setDelegate(std::weak_ptr<UICollectionViewDelegate>(screen));
    }
    using Binder = ArtworkListViewController;
    // Each button is bound to a member of the screen through ArtworkListViewController's helper.
    Binder::bindAction<Screen>(*favorites, UIControlEventTouchUpInside, owner, &Screen::favoritesButtonClicked);
    Binder::bindAction<Screen>(*share, UIControlEventTouchUpInside, owner, &Screen::actionsButtonClicked);
    Binder::bindAction<Screen>(*trailer, UIControlEventTouchUpInside, owner, &Screen::watchTrailerButtonClicked);
    Binder::bindAction<Screen>(*more, UIControlEventTouchUpInside, owner, &Screen::descriptionButtonClicked);

    UINib::Contents contents;
    contents.topLevelObjects = {root, actions};
    // Outlet keys are matched by string along the setOutlet chain, so a renamed key, such as a
    // change to "posterContrainerView" as spelled, stops reaching its member.
    contents.outlets = {{"view", root},
                        {"collectionView", grid},
                        {"actionsView", actions},
                        {"favoritesButton", favorites},
                        {"headerView", header},
                        {"posterContrainerView", posterContainer},
                        {"posterImageView", poster},
                        {"indicatorView", spinner},
                        {"trailerButton", trailer},
                        {"videoInfoContainerView", panelContainer},
                        {"movieTitleLabel", title},
                        {"yearLabel", year},
                        {"genresLabel", genres},
                        {"imdbLabel", imdb},
                        {"descriptionButton", more},
                        {"descriptionLabel", description}};
    return contents;
}

}  // namespace

MovieDetailsViewController_iPhone::MovieDetailsViewController_iPhone()
    : MovieDetailsViewController("MovieDetailsViewController_iPhone") {
    registerNib();
}

void MovieDetailsViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] { UINib::registerNib("MovieDetailsViewController_iPhone", phoneMovieDetailsNib); });
}

// detailsControllerForArtwork returns the same screen, typed as a plain UIViewController.
std::shared_ptr<MovieDetailsViewController_iPhone> MovieDetailsViewController_iPhone::detailsControllerWithArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    auto screen = std::make_shared<MovieDetailsViewController_iPhone>();
    screen->setMovieArtwork(artwork);
    return screen;
}

std::shared_ptr<UIViewController> MovieDetailsViewController_iPhone::detailsControllerForArtwork(
    const std::shared_ptr<ArtworkEntity>& artwork) {
    return detailsControllerWithArtwork(artwork);
}

void MovieDetailsViewController_iPhone::setupAppearance() {
    // The bar view's background is cleared before the base appearance runs.
    if (actionsView()) actionsView()->setBackgroundColor(UIColor::clearColor());
    MovieDetailsViewController::setupAppearance();
}

void MovieDetailsViewController_iPhone::updateFavoritesButton() {
    auto button = favoritesButton();
    if (!button) return;
    // A missing artwork or an unset favourites flag counts as not in favourites.
    const bool inFavorites = movieArtwork() && movieArtwork()->inFavorites().value_or(false);
    button->setImage(UIImage::imageNamed(inFavorites ? "removeFromFavoritesIcon_iPhone" : "addToFavoritesIcon_iPhone"),
                     UIControlStateNormal);
}

void MovieDetailsViewController_iPhone::fillDescription() {
    auto label = descriptionLabel();
    auto button = descriptionButton();
    if (!label) return;
    // A missing artwork or description gives an empty text, which takes the placeholder branch.
    const std::string text = movieArtwork() ? movieArtwork()->desc().value_or("") : "";
    if (text.empty()) {
        if (button) button->setHidden(true);
        label->setTextAlignment(NSTextAlignmentCenter);
        // The placeholder is centred in a label set to the full height limit, with MORE hidden.
        label->setHeight(kDescriptionMaxHeight);
        label->setText(std::string(kNoDescriptionText));
        return;
    }
    label->setText(text);
    adjustHeight(*label);
    if (button) button->setHidden(false);
    label->setTextAlignment(NSTextAlignmentLeft);
    // After adjustHeight, the height is capped at kDescriptionMaxHeight.
    if (label->height() > kDescriptionMaxHeight) label->setHeight(kDescriptionMaxHeight);
    // "more" only for a text that reaches the limit.
    if (button && label->height() < kDescriptionMaxHeight) button->setHidden(true);
}

void MovieDetailsViewController_iPhone::descriptionButtonClicked() {
    auto navigation = navigationController();
    if (!navigation) return;
    // The full description is pushed only when the screen sits in a navigation controller.
    navigation->pushViewController(
        ArtworkDescriptionViewController_iPhone::descriptionControllerWithArtwork(movieArtwork()), true);
}

void MovieDetailsViewController_iPhone::actionsButtonClicked() {
    std::vector<std::string> buttons{uppercaseText(kMovieSheetFacebook), uppercaseText(kMovieSheetTwitter),
                                     uppercaseText(kMovieSheetEmail)};
    // The report entry is added, as the fourth button, only while _canReportProblem is set.
    if (_canReportProblem) buttons.push_back(uppercaseText(kMovieSheetReport));
    auto sheet = std::make_shared<UIActionSheet>(std::string(), weakScreen<MovieDetailsViewController_iPhone>(),
                                                 uppercaseText("Cancel"), std::nullopt, std::move(buttons));
    sheet->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
    // The sheet is kept in _actionSheet; its delegate is a weak handle to this screen.
    _actionSheet = sheet;
    auto root = windowRootViewController(*this);
    // The sheet is shown from the window's root controller's view when there is one, otherwise
    // from this screen's view.
    sheet->showInView(root ? root->view() : view());
}

void MovieDetailsViewController_iPhone::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, long buttonIndex) {
    // The sheet's own buttons decide: the report flag may have changed since it opened.
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    const auto title = sheet.buttonTitleAtIndex(buttonIndex);
    if (!title) return;
    const std::string text = sharingText();
    // Matching is by upper-cased title, not by index, so the optional report entry cannot shift
    // the other choices.
    if (*title == uppercaseText(kMovieSheetFacebook))
        SharingManager::shared()->attemptPostToFacebook(text);
    else if (*title == uppercaseText(kMovieSheetTwitter))
        SharingManager::shared()->attemptPostToTwitter(text);
    else if (*title == uppercaseText(kMovieSheetEmail))
        SharingManager::shared()->attemptSendEmail(text);
    else if (*title == uppercaseText(kMovieSheetReport))
        openReportProblemPage();
}

void MovieDetailsViewController_iPhone::openReportProblemPage() {
    auto url = reportProblemURL();
    if (!url) return;
    // Walks up the parents to the first MMDrawerController and presents the page there inside a
    // navigation controller. With no report URL or no drawer among the parents, nothing happens.
    for (auto* p = parentPtr(); p; p = p->parentPtr()) {
        if (auto* drawer = dynamic_cast<MMDrawerController*>(p)) {
            auto page = WebViewController_iPhone::webViewControllerWithURL(*url);
            drawer->presentViewController(std::make_shared<UINavigationControllerExtended>(page), true);
            return;
        }
    }
}

bool MovieDetailsViewController_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "descriptionButton") {
        // An object of the wrong type stores null, yet the name still counts as handled.
        _descriptionButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    if (name == "descriptionLabel") {
        _descriptionLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return MovieDetailsViewController::setOutlet(name, object);
}

// The iPad movie details screen: its layout per orientation, rotation, the
// share popover, the report button that follows the panel, the favourites
// button's titles and the description text view; drawn in both orientations.
#include "Categories/NSBundle+AppInfo.h"
#include "Controllers/iPad/Movies/MovieDetailsViewController_iPad.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "Factories/DetailsControllersFactory.h"
#include "Foundation/NSBundle.h"
#include "Managers/SettingsManager.h"
#include "Managers/SharingManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/FixtureServer.h"
#include "Support/KeptPicture.h"
#include "UIKit/CGImage.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWebView.h"
#include "Utilities/NotificationManager.h"
#include "Views/TrailerButton.h"
#include "Views/UICollectionMovieDetailsHeaderView.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

// The movie's remote id. It reappears as id=91001 in the report URL checked below.
constexpr std::int64_t kMdPadMovieId = 91001;
// A description of two sentences. The favourites test compares it against the text view in full,
// so any cut to the text would show up there.
constexpr const char* kMdPadDescription =
    "A night train crosses the mountains with a passenger who never bought a ticket. The conductor has until "
    "dawn to find out who she is, and why every clock on board has stopped at ten past three.";

class MovieDetailsIPadTest : public ListScreensTest {
protected:
    // Builds an active movie with two categories, a trailer id and five recommended ids, then
    // saves it to the store. Later steps read the movie back from that store.
    void SetUp() override {
        ListScreensTest::SetUp();
        useIPad();
        auto context = MR_defaultContext();
        movie = MR_createInContext<ArtworkEntity>(context);
        movie->setType(ArtworkTypeMovie);
        movie->setRemoteId(kMdPadMovieId);
        movie->setTitle("Night Train");
        movie->setYear("2003");
        movie->setIsActive(true);
        movie->setImdbRating(7.3f);
        movie->setDesc(std::string(kMdPadDescription));
        movie->setTrailerId("tr-night");
        movie->setRecommended("90001,90002,90003,90004,90005");
        movie->setPosterURL("http://img.plovix.invalid/posters/night.jpg");
        for (const char* genre : {"Thriller", "Mystery"}) {
            auto category = MR_createInContext<CategoryEntity>(context);
            category->setTitle(std::string(genre));
            movie->addCategoriesObject(category);
        }
        ASSERT_TRUE(MR_saveToPersistentStoreAndWait(context));
        // Fresh details: the screen opens from the store without asking the server.
        UpdateCacheManager::movieUpdated(kMdPadMovieId);
        SettingsManager::shared()->saveAndApplySettings({{"srv", "http://catalogue.test"}}, nullptr);
        // Every web view request is recorded in fetched and answered at once with a small 200 HTML
        // page. No network is used, and a test can wait for a given URL to be asked for.
        UIWebView::setFetchFunction(
            [this](const UIWebViewRequest& request, std::function<void(UIWebView::FetchResult)> done) {
                fetched.push_back(request.url);
                UIWebView::FetchResult page;
                page.statusCode = 200;
                page.body = "<html><body><p>Report</p></body></html>";
                page.contentType = "text/html";
                done(page);
            });
    }
    // Clears the share-service overrides and the fetch hook before the base teardown. A later test
    // then starts without them.
    void TearDown() override {
        SLComposeViewController::setAvailabilityOverride(std::nullopt);
        MFMailComposeViewController::setCanSendMailOverride(std::nullopt);
        UIWebView::setFetchFunction(nullptr);
        ListScreensTest::TearDown();
    }

    // Waits until the screen has its recommended ids, which fills the "See Also" grid, then lays
    // out the window. Checks on frames and cells made after this see a settled screen.
    std::shared_ptr<MovieDetailsViewController_iPad> open() {
        auto screen = show(MovieDetailsViewController_iPad::detailsControllerWithArtwork(movie));
        EXPECT_TRUE(runUntil([&] { return screen->recommendedMoviesIds().has_value(); }));
        window->layoutIfNeeded();
        return screen;
    }
    // Returns whether the simulated application accepted the rotation. The tests assert on it
    // before checking any layout.
    static bool rotate(UIInterfaceOrientation o) {
        return UIApplication::sharedApplication()->rotateInterfaceToOrientation(o);
    }
    // Where the popover's arrow points, in the window.
    static CGFloat arrowTipX(const ZQPopoverController& popover) {
        auto container = popover.view();
        CGRect arrow = container->arrowRect();
        return container->convertPointToView(CGPointMake(CGRectGetMidX(arrow), 0), nullptr).x;
    }
    // The alerts the application currently shows. The share test expects at most one at a time.
    static const std::vector<std::shared_ptr<UIAlertView>>& alerts() {
        return UIApplication::sharedApplication()->visibleAlertViews();
    }

    std::shared_ptr<ArtworkEntity> movie;
    std::vector<std::string> fetched;
};

// The factory returns the iPad class while the device is an iPad and something else once the
// device is switched to an iPhone. The same movie entity is used both times.
TEST_F(MovieDetailsIPadTest, TheFactoryGivesTheIPadScreenOnTheIPadOnly) {
    auto screen = DetailsControllersFactory::detailsControllerWithArtwork(movie);
    auto pad = std::dynamic_pointer_cast<MovieDetailsViewController_iPad>(screen);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->movieArtwork(), movie);
    UIDevice::configure(UIDeviceSettings::iPhone());
    EXPECT_FALSE(std::dynamic_pointer_cast<MovieDetailsViewController_iPad>(
        DetailsControllersFactory::detailsControllerWithArtwork(movie)));
}

// Portrait: five 150-point posters with 3-point margins and spacing fill 768 points (5 × 150 + 6 ×
// 3). Landscape: six 166-point posters with 4-point margins fill 1024 (6 × 166 + 7 × 4).
TEST_F(MovieDetailsIPadTest, InfoBlockAndGridFollowTheOrientation) {
    struct Case {
        UIDeviceOrientation orientation;
        bool portrait;
        CGSize item;
        CGFloat margin;
    };
    const std::vector<Case> cases = {
        {UIDeviceOrientationPortrait, true, {150, 220}, 3},
        {UIDeviceOrientationPortraitUpsideDown, true, {150, 220}, 3},
        {UIDeviceOrientationLandscapeLeft, false, {166, 244}, 4},
        {UIDeviceOrientationLandscapeRight, false, {166, 244}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Each pass sets the orientation before opening. The window and navigation are reset at
        // the end of the pass, so every case builds a fresh screen.
        useIPad(c.orientation);
        auto screen = open();
        auto grid = screen->collectionView();
        ASSERT_TRUE(grid);
        auto& layout = *grid->collectionViewLayout();
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, layout, NSIndexPath::indexPathForRow(0, 0)),
                  c.item);
        EXPECT_EQ(screen->collectionViewLayoutInsetForSectionAtIndex(*grid, layout, 0),
                  (UIEdgeInsets{0, c.margin, 0, c.margin}));
        EXPECT_EQ(screen->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*grid, layout, 0), c.margin);

        // The info block lies in the grid at its width; its views stand where
        // the orientation puts them, none beyond the block or the screen.
        const auto& block = MovieDetailsViewController_iPad::infoBlockLayout(c.portrait);
        // The info block is a view inside the grid, as wide as the grid. Its height comes from
        // infoBlockLayout, so the expected frames track that table rather than literal numbers.
        auto header = screen->headerView();
        EXPECT_EQ(header->superview(), grid);
        EXPECT_EQ(header->width(), grid->width());
        EXPECT_EQ(header->height(), block.height);
        EXPECT_EQ(screen->descriptionTextView()->frame(), block.description);
        EXPECT_EQ(screen->videoInfoContainerView()->frame(), block.panel);
        EXPECT_EQ(screen->trailerButton()->frame(), block.trailer);
        for (const auto& view :
             {screen->movieTitleLabel(), screen->yearLabel(), screen->genresLabel(), screen->imdbLabel()}) {
            EXPECT_LE(CGRectGetMaxY(view->frame()), block.height);
            EXPECT_LE(CGRectGetMaxX(view->frame()), grid->width());
        }
        EXPECT_LE(CGRectGetMaxX(block.panel), grid->width());
        EXPECT_LE(CGRectGetMaxY(block.panel), block.height);
        // The video unit panel sits in its container and is no taller than the block's panel rect.
        auto panel = screen->videoUnitViewController();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->view()->superview(), screen->videoInfoContainerView());
        EXPECT_LE(panel->view()->height(), block.panel.size.height);

        // "See Also": its strip just below the info block, then the posters, a
        // row of five or six edge to edge.
        EXPECT_EQ(screen->collectionViewLayoutReferenceSizeForHeaderInSection(*grid, layout, 0)->height,
                  block.height + 44);
        grid->layoutIfNeeded();
        auto first = grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame();
        EXPECT_EQ(first, CGRectMake(c.margin, block.height + 44, c.item.width, c.item.height));
        auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
            screen->collectionViewCellForItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titleLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 14));
        // The screen is released before the next orientation is set, so the next open starts
        // clean.
        window.reset();
        navigation.reset();
    }
}

// Unlike the show screen further down, this screen keeps the share popover open through rotation.
// The test checks that the same popover object stays, while the grid and block relay out around
// it.
TEST_F(MovieDetailsIPadTest, RotationRelaysTheScreenAndKeepsTheSharePopover) {
    auto screen = open();
    auto grid = screen->collectionView();
    screen->shareButtonClicked();
    advance(1);
    auto popover = screen->customPopoverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());

    // Landscape widens the grid to 1024 and switches to the shorter landscape block. The first
    // poster moves to (4, landscape.height + 44) at 166 by 244.
    ASSERT_TRUE(rotate(UIInterfaceOrientationLandscapeLeft));
    advance(1);
    const auto& landscape = MovieDetailsViewController_iPad::infoBlockLayout(false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(screen->customPopoverController(), popover);
    // It still hangs under the share button, which moved right.
    EXPECT_NEAR(arrowTipX(*popover), 800 + 160, 1);
    EXPECT_EQ(grid->width(), 1024);
    EXPECT_EQ(screen->headerView()->width(), 1024);
    EXPECT_EQ(screen->headerView()->height(), landscape.height);
    EXPECT_EQ(screen->videoInfoContainerView()->frame(), landscape.panel);
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame(),
              CGRectMake(4, landscape.height + 44, 166, 244));
    // The "See Also" strip moves up with the shorter info block.
    auto seeAlso = std::dynamic_pointer_cast<UICollectionMovieDetailsHeaderView>(grid->supplementaryViewForElementKind(
        UICollectionElementKindSectionHeader, NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(seeAlso);
    EXPECT_EQ(seeAlso->frame().size.height, landscape.height + 44);
    EXPECT_EQ(seeAlso->headerView()->bottom(), landscape.height + 44);
    EXPECT_EQ(seeAlso->headerView()->width(), 1024);

    // Rotating back restores the portrait block. The arrow tip returns to 700 and the first poster
    // returns to (3, portrait.height + 44).
    ASSERT_TRUE(rotate(UIInterfaceOrientationPortrait));
    advance(1);
    const auto& portrait = MovieDetailsViewController_iPad::infoBlockLayout(true);
    EXPECT_EQ(screen->headerView()->height(), portrait.height);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_NEAR(arrowTipX(*popover), 540 + 160, 1);
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame(),
              CGRectMake(3, portrait.height + 44, 150, 220));
}

TEST_F(MovieDetailsIPadTest, SharePopoverHangsUnderTheShareButtonAndEachRowShares) {
    struct Anchor {
        UIDeviceOrientation orientation;
        CGFloat x;
    };
    // Anchor x is 540 in portrait and 800 in landscape. Each time the arrow tip should be 160
    // points to its right, and the share button must span that x.
    for (const auto& a : {Anchor{UIDeviceOrientationPortrait, 540}, Anchor{UIDeviceOrientationLandscapeRight, 800}}) {
        SCOPED_TRACE(a.x);
        useIPad(a.orientation);
        auto screen = open();
        screen->shareButtonClicked();
        advance(1);
        auto popover = screen->customPopoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
        EXPECT_NEAR(arrowTipX(*popover), a.x + 160, 1);
        // The share button is where the arrow points.
        auto share = screen->shareButton();
        const CGRect button = share->convertRectToView(share->bounds(), nullptr);
        EXPECT_LE(CGRectGetMinX(button), a.x + 160);
        EXPECT_GE(CGRectGetMaxX(button), a.x + 160);
        auto content = std::dynamic_pointer_cast<SharePopoverContentVC>(popover->contentViewController());
        ASSERT_TRUE(content);
        // The share content is 140 by 120 and reports back to the screen itself.
        EXPECT_EQ(content->preferredContentSize(), CGSizeMake(140, 120));
        EXPECT_EQ(content->delegate(), screen);
        window.reset();
        navigation.reset();
    }

    // Each row reaches its service with the iPad's text, then the popover
    // closes. Without the services the alerts tell which one was asked.
    useIPad();
    auto screen = open();
    // The sharing text names the movie and the device word "iPad".
    EXPECT_EQ(screen->sharingText(), formatSharingMessage(kMovieSharingMessage, "Night Train", "iPad"));
    // With both services forced unavailable, each row shows its service's alert. Which alert
    // appears tells which service was asked.
    SLComposeViewController::setAvailabilityOverride(false);
    MFMailComposeViewController::setCanSendMailOverride(false);
    struct Row {
        long index;
        std::string message;  // the alert of the service asked; empty: none
    };
    // Rows 0 to 2 are tapped in the table. Row 3 is sent straight to didSelectedSharingBy and
    // expects no alert.
    const std::vector<Row> rows = {
        {0,
         "You can't send a message right now, make sure your device has an internet connection and you have at "
         "least one Facebook account setup"},
        {1,
         "You can't send a tweet right now, make sure your device has an internet connection and you have at "
         "least one Twitter account setup"},
        {2, std::string(kMailUnavailableMessage)},
        {3, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        screen->shareButtonClicked();
        advance(1);
        auto popover = screen->customPopoverController();
        auto content = std::dynamic_pointer_cast<SharePopoverContentVC>(popover->contentViewController());
        if (row.index < 3)
            content->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(row.index, 0));
        else
            screen->didSelectedSharingBy(row.index);
        // An alert is dismissed with its first button before time advances. The popover must be
        // gone after one step whether or not an alert appeared.
        if (row.message.empty()) {
            EXPECT_TRUE(alerts().empty());
        } else {
            ASSERT_EQ(alerts().size(), 1u);
            EXPECT_EQ(alerts()[0]->message(), row.message);
            alerts()[0]->tapButtonAtIndex(0);
        }
        advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
    }
    // Every tap made a new popover.
    auto before = screen->customPopoverController();
    screen->shareButtonClicked();
    EXPECT_NE(screen->customPopoverController(), before);
}

// The report button lives in the actions view, and that view is the custom view of the last right
// bar button item.
TEST_F(MovieDetailsIPadTest, ReportButtonFollowsThePanelAndOpensTheReportPopup) {
    auto screen = open();
    auto report = screen->reportButton();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->superview(), screen->actionsView());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().back()->customView(), screen->actionsView());
    // The movie has no video unit yet: the panel offers no report.
    EXPECT_FALSE(report->isEnabled());
    EXPECT_DOUBLE_EQ(report->alpha(), 0.5);

    const CGPoint tapPoint =
        report->convertPointToView(CGPointMake(report->width() / 2, report->height() / 2), nullptr);
    // The tap is made at the button's centre in window coordinates. While the button is disabled,
    // nothing is presented.
    window->tap(tapPoint);
    advance(1);
    EXPECT_FALSE(WebViewPopupVC_iPad::presentedViewController());

    // Calling canReportAboutProblems(true) enables the button and sets it to full opacity. The
    // same tap point then opens the popup.
    screen->canReportAboutProblems(true);
    EXPECT_TRUE(report->isEnabled());
    EXPECT_DOUBLE_EQ(report->alpha(), 1.0);
    window->tap(tapPoint);
    advance(1);
    auto popup = WebViewPopupVC_iPad::presentedViewController();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->titleString(), "REPORT PROBLEM");
    EXPECT_EQ(popup->urlString(), "http://catalogue.test/api/plovix/report_problem/?type=movie&id=91001&version=" +
                                      appVersion(NSBundle::mainBundle()));
    // Over the whole navigation controller, bar included.
    EXPECT_EQ(popup->view()->superview(), navigation->view());
    // The popup loads its page through the fetch hook. The last URL fetched must be exactly the
    // popup's URL.
    EXPECT_TRUE(runUntil([&] { return !fetched.empty(); }));
    EXPECT_EQ(fetched.back(), popup->urlString());
    WebViewPopupVC_iPad::hide();

    // Turning reporting off again disables the button and puts it back to half opacity.
    screen->canReportAboutProblems(false);
    EXPECT_FALSE(report->isEnabled());
    EXPECT_DOUBLE_EQ(report->alpha(), 0.5);
}

TEST_F(MovieDetailsIPadTest, FavouritesButtonTitleAndDescriptionTextView) {
    auto screen = open();
    auto button = screen->favoritesButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "ADD TO LIBRARY");
    // Each tap toggles inFavorites on the entity. The title then names what the next tap will do.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(movie->inFavorites().value_or(false));
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "REMOVE FROM LIBRARY");
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(movie->inFavorites().value_or(false));
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "ADD TO LIBRARY");

    // The whole description, however long; none shows nothing at all.
    EXPECT_EQ(screen->descriptionTextView()->text(), kMdPadDescription);
    // The screen is released before the description is changed, so every open below reads the new
    // value.
    window.reset();
    navigation.reset();
    // An empty string and an absent description both produce an empty text view.
    for (const std::optional<std::string>& none : {std::optional<std::string>(""), std::optional<std::string>()}) {
        movie->setDesc(none);
        auto bare = open();
        EXPECT_EQ(bare->descriptionTextView()->text(), "");
        window.reset();
        navigation.reset();
    }
}

TEST_F(MovieDetailsIPadTest, StaleDetailsAreFetchedAndFillTheIPadInfoBlock) {
    // The server answers get_movie_data with a new description, a rating of 8.46, one recommended
    // id, an empty trailer and no languages.
    FixtureServer server;
    server.route("GET", "/api/serials/get_movie_data",
                 FixtureServer::Response::json({{"description", "Told anew by the server."},
                                                {"imdb_rating", 8.46},
                                                {"recommend", {90001}},
                                                {"trailer", ""},
                                                {"langs", nlohmann::json::array()}}));
    SettingsManager::shared()->saveAndApplySettings({{"srv", server.baseURL()}}, nullptr);
    // One simulated hour is enough for the cache entry to go stale, as the assert that follows
    // confirms. Opening the screen then starts a refresh.
    advance(3600);
    ASSERT_TRUE(UpdateCacheManager::needUpdateForMovieId(kMdPadMovieId));

    auto screen = show(MovieDetailsViewController_iPad::detailsControllerWithArtwork(movie));
    EXPECT_TRUE(screen->detailsRefreshRunning());
    // The actions view refuses touches while the refresh runs and accepts them again once it ends.
    EXPECT_FALSE(screen->actionsView()->isUserInteractionEnabled());
    // The refresh may take up to 20 in runUntil's terms before the test gives up.
    ASSERT_TRUE(runUntil([&] { return !screen->detailsRefreshRunning(); }, 20));
    advance(1);
    EXPECT_EQ(server.requestCount("/api/serials/get_movie_data"), 1u);
    EXPECT_EQ(screen->descriptionTextView()->text(), "Told anew by the server.");
    // The 8.46 rating is shown with one decimal, as "8.5".
    EXPECT_EQ(screen->imdbLabel()->text(), "IMDB Rating: 8.5");
    // The empty trailer from the server hides the trailer button, whose alpha becomes 0.
    EXPECT_DOUBLE_EQ(screen->trailerButton()->alpha(), 0.0);
    EXPECT_TRUE(screen->actionsView()->isUserInteractionEnabled());
    // A finished refresh clears the need for an update. It also leaves a video unit panel inside
    // the info container.
    EXPECT_FALSE(UpdateCacheManager::needUpdateForMovieId(kMdPadMovieId));
    ASSERT_TRUE(screen->videoUnitViewController());
    EXPECT_EQ(screen->videoUnitViewController()->view()->superview(), screen->videoInfoContainerView());
    // Only the server's single recommended id remains, so the grid holds one poster.
    ASSERT_TRUE(
        runUntil([&] { return screen->recommendedMoviesIds() && screen->recommendedMoviesIds()->size() == 1; }));
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1);
}

class MovieDetailsIPadSnapshotTest : public MovieDetailsIPadTest {
protected:
    void SetUp() override {
        MovieDetailsIPadTest::SetUp();
        // The real font, as a person sees it.
        FontMetrics::setShared(nullptr);
    }
    void expectLooksAsKept(const std::string& name) {
        advance(1);
        window->layoutIfNeeded();
        // Every image request made so far is completed with a poster coloured by its index. The
        // kept picture therefore does not depend on real images.
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
        advance(1);
        // The window is rendered at the screen's size with scale 1. The result is compared with
        // the kept picture by name.
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, "tests/Plovix/Controllers/iPad/Snapshots", name);
    }
};

TEST_F(MovieDetailsIPadSnapshotTest, Portrait) {
    open();
    expectLooksAsKept("MovieDetails_iPad_portrait");
}

TEST_F(MovieDetailsIPadSnapshotTest, Landscape) {
    useIPad(UIDeviceOrientationLandscapeLeft);
    open();
    expectLooksAsKept("MovieDetails_iPad_landscape");
}

}  // namespace

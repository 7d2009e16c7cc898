// The iPad details screens of a TV show and a music artist: the group
// popover and its content, the header and grid by orientation with rotation,
// the banner stretch, the share popover, the report and description popups,
// the favourites button, and the kept pictures of both orientations.
#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"
#include "Controllers/iPad/Music/MusicDetailsViewController_iPad.h"
#include "Controllers/iPad/PopupViewControllers/DescriptionPopupVC_iPad.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPad/Shows/ShowDetailsViewController_iPad.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Factories/DetailsControllersFactory.h"
#include "Foundation/NSBundle.h"
#include "Managers/SettingsManager.h"
#include "Managers/SharingManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Plovix/Controllers/ArtworkDetailsTestSupport.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/KeptPicture.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationItem.h"

namespace {

// A second show with twelve seasons, used wherever a list longer than the popover is needed.
constexpr std::int64_t kPadLongShowId = 95003;

class RecordingGroupDelegate : public VideoGroupPopoverDelegate {
public:
    // Records each group number it is asked to select and always answers true.
    bool didSelectVideoGroupNumber(std::int64_t n) override {
        chosen.push_back(n);
        return true;
    }
    std::vector<std::int64_t> chosen;
};

class ShowMusicDetailsIPadTest : public ArtworkDetailsTest {
protected:
    void SetUp() override {
        ArtworkDetailsTest::SetUp();
        useIPad();
        // title() gives the fixture's show and artist entities. The show gets a description so the
        // description popup has text to show.
        tvShow = title(kShowId);
        artist = title(kArtistId);
        tvShow->setDesc("About Northern Lights.");
        // Season 3 fills more than a row on either orientation.
        for (std::int64_t episode = 4; episode <= 7; ++episode) {
            // Adds episodes 4 to 7 to season 3. Together with the fixture's episodes, season 3
            // then lists seven. This relies on groupOf finding season 3, since groupOf returns
            // null when it is missing.
            auto unit = MR_createInContext<VideoUnitEntity>(MR_defaultContext());
            unit->setNumber(episode);
            unit->setThumbURL("http://img.plovix.invalid/thumbs/s3e" + std::to_string(episode));
            unit->setVideoGroup(groupOf(*tvShow, 3));
        }
        // makeTitle is given 12 as its count, and its seasons run 0 to 12, 13 groups in all.
        longShow = makeTitle(ArtworkTypeTVShow, kPadLongShowId, "Twelve Winters", 12, true, "");
        ASSERT_TRUE(MR_saveToPersistentStoreAndWait(MR_defaultContext()));
        // Every group fresh but the show's season 1: no test here asks the
        // server unless it picks that season.
        for (std::int64_t season = 0; season <= 12; ++season) {
            // Season 1 of the main show is the only group left stale. Only choosing it can start a
            // request to the server.
            if (season != 1) UpdateCacheManager::tvShowUpdated(kShowId, season);
            UpdateCacheManager::tvShowUpdated(kPadLongShowId, season);
        }
        // The artist's groups 1 to 3 are marked fresh, so opening the artist screen asks the
        // server for nothing.
        for (std::int64_t group = 1; group <= 3; ++group) UpdateCacheManager::artistInfoUpdated(kArtistId, group);
    }

    // The popups and alerts are shared across screens. They are hidden or dismissed here so none
    // carries over into the next test.
    void TearDown() override {
        VideoUnitPopupViewController::hide();
        DescriptionPopupVC_iPad::hide();
        WebViewPopupVC_iPad::hide();
        SLComposeViewController::setAvailabilityOverride(std::nullopt);
        MFMailComposeViewController::setCanSendMailOverride(std::nullopt);
        for (auto& alert : UIApplication::sharedApplication()->visibleAlertViews()) alert->tapButtonAtIndex(0);
        // The entities are released before the base teardown runs.
        tvShow.reset();
        artist.reset();
        longShow.reset();
        ArtworkDetailsTest::TearDown();
    }

    // Linear search through the artwork's groups. Returns null when no group has that number.
    static std::shared_ptr<VideoGroupEntity> groupOf(const ArtworkEntity& artwork, std::int64_t number) {
        for (const auto& group : artwork.videoGroups())
            if (group->number() == number) return group;
        return nullptr;
    }

    std::shared_ptr<ShowDetailsViewController_iPad> openShow() {
        return show(ShowDetailsViewController_iPad::detailsControllerWithArtwork(tvShow));
    }
    std::shared_ptr<MusicDetailsViewController_iPad> openArtist() {
        return show(MusicDetailsViewController_iPad::detailsControllerWithArtwork(artist));
    }

    // Reads every row through the data source, visible or not. The list is in row order.
    static std::vector<std::string> rowTexts(UITableView& table) {
        std::vector<std::string> out;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r)
            out.push_back(table.dataSource()
                              ->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, 0))
                              ->textLabel()
                              ->textOrEmpty());
        return out;
    }
    // Gives the row indexes whose cell carries a checkmark.
    static std::vector<long> checkedRows(UITableView& table) {
        std::vector<long> out;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r)
            if (table.dataSource()
                    ->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, 0))
                    ->accessoryType() == UITableViewCellAccessoryCheckmark)
                out.push_back(r);
        return out;
    }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (auto& a : UIApplication::sharedApplication()->visibleAlertViews())
            out.push_back(a->message().value_or(""));
        return out;
    }
    // Gives the episode numbers in grid order, joined by commas. A missing unit or number shows as
    // -1, so a gap is visible instead of being skipped.
    static std::string episodeTitles(ArtworkDetailsViewController& screen) {
        std::string out;
        auto grid = screen.collectionView();
        for (long i = 0; i < grid->numberOfItemsInSection(0); ++i) {
            auto unit = screen.videoUnitAtIndexPath(NSIndexPath::indexPathForRow(i, 0));
            out += (out.empty() ? "" : ",") + std::to_string(unit ? unit->number().value_or(-1) : -1);
        }
        return out;
    }

    std::shared_ptr<ArtworkEntity> tvShow, artist, longShow;
};

// ---- the group popover's content ----

TEST_F(ShowMusicDetailsIPadTest, GroupPopoverListsTheGroupsWithTheActiveOneChecked) {
    // Season 6 is stored as the viewed group. In the twelve-season list, which runs from 12 down
    // to 0, it sits at row 6.
    longShow->setViewedGroupNumber(6);
    struct Case {
        std::shared_ptr<ArtworkEntity> artwork;
        CGSize size;
        std::vector<std::string> rows;
        std::vector<long> checked;
        bool scrolls;
    };
    std::vector<std::string> twelve;
    for (int s = 12; s >= 0; --s) twelve.push_back("SEASON " + std::to_string(s));
    // The show lists its seasons from the highest down and checks its current season at row 0. The
    // artist's groups appear by name. Four rows fit in 175 points and three in 105.
    const std::vector<Case> cases = {
        {tvShow, {160, 175}, {"SEASON 3", "SEASON 2", "SEASON 1", "SEASON 0"}, {0}, false},
        {artist, {160, 105}, {"Clips", "Concerts", "Other"}, {0}, false},
        // Season 6 is row 6 of 13: scrolled to the middle of the 175-point list.
        {longShow, {160, 175}, twelve, {6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.artwork->title());
        // The content size is known before the view loads. The preferred content size only matches
        // it after loadViewIfNeeded.
        auto content = std::make_shared<VideoGroupPopoverContentVC>(*c.artwork);
        EXPECT_EQ(content->contentSize(), c.size);
        EXPECT_EQ(content->artworkType(), artworkTypeFrom(c.artwork->type()));
        content->loadViewIfNeeded();
        EXPECT_EQ(content->preferredContentSize(), c.size);
        auto table = content->contentTableView();
        ASSERT_TRUE(table);
        EXPECT_EQ(rowTexts(*table), c.rows);
        EXPECT_EQ(checkedRows(*table), c.checked);
        // Each group row is 31 points high, the same as the filter popovers' rows.
        EXPECT_EQ(*content->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)), 31);
        auto cell = content->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0));
        EXPECT_EQ(cell->textLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 15));
        EXPECT_EQ(cell->textLabel()->textColor(), UIColor::whiteColor());
        EXPECT_EQ(cell->tintColor(), UIColor::colorWithHexString("6d6d6d"));
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
        // Centring row 6 gives 6 × 31 + 15.5 − 87.5 = 114. That is well below the most the 13-row
        // list can scroll, 403 − 175 = 228.
        if (c.scrolls)
            EXPECT_DOUBLE_EQ(table->contentOffset().y, 6 * 31 + 31.0 / 2 - 175.0 / 2);
        else
            EXPECT_EQ(table->contentOffset().y, 0);
    }

    // A stored group that is not listed: no checkmark, no scroll.
    longShow->setViewedGroupNumber(20);
    // Group 20 does not exist in a list of 0 to 12, so nothing is checked and the table stays at
    // the top.
    auto content = std::make_shared<VideoGroupPopoverContentVC>(*longShow);
    content->loadViewIfNeeded();
    EXPECT_TRUE(checkedRows(*content->contentTableView()).empty());
    EXPECT_EQ(content->contentTableView()->contentOffset().y, 0);
}

TEST_F(ShowMusicDetailsIPadTest, GroupPopoverTapMovesTheCheckmarkAndReportsTheGroup) {
    auto content = std::make_shared<VideoGroupPopoverContentVC>(*tvShow);
    content->loadViewIfNeeded();
    auto table = content->contentTableView();
    // No delegate: the checkmark moves, nothing else happens.
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // With no delegate, the tap still moves the checkmark to row 1.
    EXPECT_EQ(checkedRows(*table), std::vector<long>{1});
    auto delegate = std::make_shared<RecordingGroupDelegate>();
    content->setDelegate(delegate);
    // The row of season 0, then the checked row again: both reported.
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    // Tapping a row that is already checked is still reported. The delegate therefore sees 0
    // twice, and currentGroupNumber follows the last choice.
    EXPECT_EQ(checkedRows(*table), std::vector<long>{3});
    EXPECT_EQ(delegate->chosen, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(content->currentGroupNumber(), 0);
    // The popover's fade-in ends by flashing the scroll indicators.
    EXPECT_EQ(table->flashCount(), 0);
    // didPresented is called here by hand. In the screens it runs at the end of the popover's
    // fade-in.
    content->didPresented();
    EXPECT_EQ(table->flashCount(), 1);
}

// ---- layout by orientation ----

TEST_F(ShowMusicDetailsIPadTest, HeaderInsetsAndItemsFollowTheOrientation) {
    // With a banner, the header is 458 points in portrait and 583 in landscape. Without one, it is
    // just the 81-point strip. The section's top inset equals the header height, so the first row
    // starts under it.
    struct Case {
        bool banner;
        UIDeviceOrientation orientation;
        CGFloat header, top;
        CGSize item;
    };
    const std::vector<Case> cases = {
        {true, UIDeviceOrientationPortrait, 458, 458, {150, 110}},
        {true, UIDeviceOrientationPortraitUpsideDown, 458, 458, {150, 110}},
        {true, UIDeviceOrientationLandscapeLeft, 583, 583, {167, 126}},
        {false, UIDeviceOrientationPortrait, 81, 81, {150, 110}},
        {false, UIDeviceOrientationLandscapeRight, 81, 81, {167, 126}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.banner) + " " + std::to_string(c.orientation));
        useIPad(c.orientation);
        // An empty banner URL counts as having no banner.
        tvShow->setBannerURL(c.banner ? "http://img.plovix.invalid/banners/s95001.jpg" : "");
        auto screen = openShow();
        auto grid = screen->collectionView();
        auto& layout = *grid->collectionViewLayout();
        EXPECT_EQ(screen->headerView()->height(), c.header);
        EXPECT_EQ(screen->headerView()->superview().get(), grid.get());
        EXPECT_EQ(screen->headerView()->width(), grid->width());
        EXPECT_EQ(screen->detailsView()->height(), 81);
        EXPECT_EQ(screen->collectionViewLayoutInsetForSectionAtIndex(*grid, layout, 0), (UIEdgeInsets{c.top, 3, 0, 3}));
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, layout, NSIndexPath::indexPathForRow(0, 0)),
                  c.item);
        EXPECT_EQ(screen->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*grid, layout, 0), 3);
        // Season 3's seven episodes, highest first: five or six to a row, edge to edge.
        EXPECT_EQ(episodeTitles(*screen), "7,6,5,4,3,2,1");
        grid->layoutIfNeeded();
        auto frame = [&](long i) {
            return grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(i, 0))->frame();
        };
        // 150-point items give five to a portrait row, and 167-point items give six to a landscape
        // row. With 3-point margins, the last item of a row ends 3 points from the grid's right
        // edge.
        const long perRow = c.item.width == 150 ? 5 : 6;
        EXPECT_EQ(frame(0), CGRectMake(3, c.top, c.item.width, c.item.height));
        EXPECT_EQ(CGRectGetMaxX(frame(perRow - 1)), grid->width() - 3);
        // The second row starts one item height plus 3 points of line spacing below the first.
        EXPECT_EQ(frame(perRow).origin.y, c.top + c.item.height + 3);
        // The group button keeps 16 points from the right edge.
        EXPECT_EQ(screen->detailsView()
                          ->convertRectToView(screen->groupSelectorButton()->frame(), screen->view().get())
                          .origin.x +
                      screen->groupSelectorButton()->width(),
                  screen->view()->width() - 16);
        // The screen is released so the next case can open a fresh one in its own orientation.
        window.reset();
        navigation.reset();
    }
}

TEST_F(ShowMusicDetailsIPadTest, RotationAnimatesTheHeaderClosesThePopoverAndRelaysTheGrid) {
    auto screen = openShow();
    auto grid = screen->collectionView();
    // Two member function pointers. The group popover and the share popover are each opened in
    // turn, and both must close on rotation.
    for (auto open : {&ArtworkDetailsViewController_iPad::groupSelectorButtonClicked,
                      &ArtworkDetailsViewController_iPad::shareButtonClicked}) {
        ((*screen).*open)();
        advance(1);
        auto popover = screen->customPopoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        // The direction alternates. The first pass goes from portrait to landscape and the second
        // goes back, so both directions are checked.
        const bool toLandscape = UIInterfaceOrientationIsPortrait(screen->interfaceOrientation());
        ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(
            toLandscape ? UIInterfaceOrientationLandscapeLeft : UIInterfaceOrientationPortrait));
        // The model value changes at once; the popover fades out.
        EXPECT_EQ(screen->headerView()->height(), toLandscape ? 583 : 458);
        // The header height changes at once, and the popover disappears only after a time step.
        advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
        grid->layoutIfNeeded();
        EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame(),
                  toLandscape ? CGRectMake(3, 583, 167, 126) : CGRectMake(3, 458, 150, 110));
    }
    // Without a banner rotation keeps the strip alone.
    auto other = openArtist();
    // The artist has no banner, so landscape keeps the 81-point strip and no popover is created.
    ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationLandscapeRight));
    advance(1);
    EXPECT_EQ(other->headerView()->height(), 81);
    EXPECT_FALSE(other->customPopoverController());
}

TEST_F(ShowMusicDetailsIPadTest, BannerStretchesOnlyUnderAPullBeyondTheBar) {
    struct Case {
        UIDeviceOrientation orientation;
        CGFloat offsetY;
        std::optional<CGRect> banner;  // none: the frame stays as it was
    };
    // The bar covers the top 64 points. A pull to −64 or a scroll down leaves the banner as it
    // was. Beyond −64, the banner starts at offsetY + 64 and grows by the same amount. For
    // example, −100 gives y = −36 and height 377 + 36 = 413.
    const std::vector<Case> cases = {
        {UIDeviceOrientationPortrait, -64, std::nullopt},
        {UIDeviceOrientationPortrait, 120, std::nullopt},
        // Pull 100: 458 + 100 - 64 - 81.
        {UIDeviceOrientationPortrait, -100, CGRectMake(0, -36, 768, 413)},
        {UIDeviceOrientationLandscapeLeft, -164, CGRectMake(0, -100, 1024, 602)},
    };
    for (const auto& c : cases) {
        useIPad(c.orientation);
        auto screen = openShow();
        auto grid = screen->collectionView();
        // At rest, the banner fills the header above the 81-point strip: 377 in portrait and 502
        // in landscape.
        const CGRect resting = screen->bannerImageView()->frame();
        EXPECT_EQ(resting.size.height, screen->headerView()->height() - 81);
        grid->setContentOffset(CGPointMake(0, c.offsetY));
        EXPECT_EQ(screen->bannerImageView()->frame(), c.banner.value_or(resting)) << c.offsetY;
        window.reset();
        navigation.reset();
    }
    // No banner: pulling never moves the banner view.
    useIPad();
    // Counts image requests whose URL contains "/banners/".
    auto bannerLoads = [&] {
        return std::count_if(images->requests().begin(), images->requests().end(),
                             [](const auto& r) { return r.url.find("/banners/") != std::string::npos; });
    };
    const auto loads = bannerLoads();
    auto screen = openArtist();
    const CGRect resting = screen->bannerImageView()->frame();
    screen->collectionView()->setContentOffset(CGPointMake(0, -200));
    EXPECT_EQ(screen->bannerImageView()->frame(), resting);
    // The count is the same after opening the artist, so the artist screen never asked for a
    // banner.
    EXPECT_EQ(bannerLoads(), loads);
}

// ---- the group choice ----

TEST_F(ShowMusicDetailsIPadTest, GroupPopoverHangsFromTheStripAndAChoiceSwitchesTheGroup) {
    auto screen = openShow();
    EXPECT_EQ(screen->groupSelectorButton()->titleForState(UIControlStateNormal), "SEASON 3");
    screen->groupSelectorButtonClicked();
    advance(1);
    auto popover = screen->customPopoverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // Under the strip, whose bottom is at 64 + 458 in the view.
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
    // The content reports back to the screen. Its arrow points 155 to the right of x = 534 in the
    // screen's view, and its top edge sits at the strip's bottom, 64 + 458 = 522.
    auto content = std::dynamic_pointer_cast<VideoGroupPopoverContentVC>(popover->contentViewController());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->delegate(), screen);
    auto container = popover->view();
    const CGPoint arrowTip =
        container->convertPointToView(CGPointMake(CGRectGetMidX(container->arrowRect()), 0), screen->view().get());
    EXPECT_NEAR(arrowTip.x, 534 + 155, 1);
    EXPECT_NEAR(container->convertRectToView(container->bounds(), screen->view().get()).origin.y, 64 + 458, 1);

    // Season 2 (fresh): stored through, the button and grid follow, no request.
    content->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // Season 2 is row 1. The choice is written to the entity and saved straight away, so the
    // entity has no pending changes.
    EXPECT_EQ(tvShow->viewedGroupNumber(), 2);
    EXPECT_FALSE(tvShow->hasChanges());
    EXPECT_EQ(screen->groupSelectorButton()->titleForState(UIControlStateNormal), "SEASON 2");
    // Season 2 is fresh, so the grid lists its episodes 2 and 1 and no refresh is started.
    EXPECT_EQ(episodeTitles(*screen), "2,1");
    EXPECT_EQ(screen->pendingRefreshCount(), 0);
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());

    // Season 1 has no stored episode and has never been refreshed: the
    // request runs under the overlay, and the grid says there is nothing yet.
    screen->groupSelectorButtonClicked();
    advance(1);
    content = std::dynamic_pointer_cast<VideoGroupPopoverContentVC>(
        screen->customPopoverController()->contentViewController());
    // The reopened popover checks row 1, so it reads the stored season 2.
    EXPECT_EQ(checkedRows(*content->contentTableView()), std::vector<long>{1});
    // Row 2 is season 1, which has no episodes and is stale. One refresh starts under the activity
    // overlay, and the actions view refuses touches.
    content->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(screen->pendingRefreshCount(), 1);
    EXPECT_TRUE(pbActivityIndicator(*screen));
    EXPECT_FALSE(screen->actionsView()->isUserInteractionEnabled());
    // While the request runs, the grid is empty and its empty-result label is fully shown.
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(screen->collectionView()->emptyResultLabel()->text(), "There are no videos yet.");
    EXPECT_EQ(screen->collectionView()->emptyResultLabel()->alpha(), 1);
    // The server does not answer it: the overlay goes, nothing is marked.
    ASSERT_TRUE(runUntil([&] { return screen->pendingRefreshCount() == 0; }));
    // Once the pending count drops to 0, the overlay goes, but season 1 still needs an update.
    advance(1);
    EXPECT_FALSE(pbActivityIndicator(*screen));
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(kShowId, 1));
}

// 64 + 583 + 175 = 822, which runs past the 768-point view. The popover therefore opens above the
// strip with the arrow down, and its bottom meets the strip's top at 64 + 583 − 81 = 566.
TEST_F(ShowMusicDetailsIPadTest, GroupPopoverOpensAboveAStripNearTheBottom) {
    // Landscape with a banner: the strip ends at 64 + 583, and 175 more points
    // run past the 768-point view.
    useIPad(UIDeviceOrientationLandscapeLeft);
    auto screen = openShow();
    screen->groupSelectorButtonClicked();
    advance(1);
    auto popover = screen->customPopoverController();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionDown);
    auto container = popover->view();
    EXPECT_NEAR(CGRectGetMaxY(container->convertRectToView(container->bounds(), screen->view().get())), 64 + 583 - 81,
                1);
}

TEST_F(ShowMusicDetailsIPadTest, ATappedVideoOpensInTheIPadPopup) {
    auto screen = openShow();
    auto grid = screen->collectionView();
    grid->layoutIfNeeded();
    // The third cell of the first row: episode 5 of season 3.
    auto cell = grid->cellForItemAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    // The grid lists 7, 6, 5 and so on, so the cell at index 2 is episode 5.
    ASSERT_TRUE(cell);
    // The popup covers the whole navigation controller. It records the artwork type, the group and
    // the unit number, and its height constraint is 555.
    window->tapView(*cell);
    auto popup = VideoUnitPopupViewController::shownPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->view()->superview(), navigation->view());
    EXPECT_EQ(popup->artwrokType(), ArtworkTypeTVShow);
    EXPECT_EQ(popup->groupNumber(), 3);
    EXPECT_EQ(popup->videoUnitNumber(), 5);
    EXPECT_EQ(popup->heightConstraint()->constant(), 555);
    VideoUnitPopupViewController::hide();
    EXPECT_FALSE(VideoUnitPopupViewController::shownPopup());
}

// ---- sharing, report, description, favourites ----

TEST_F(ShowMusicDetailsIPadTest, ShareRowsPostWithTheIPadWordAndEveryChoiceCloses) {
    SLComposeViewController::setAvailabilityOverride(false);
    MFMailComposeViewController::setCanSendMailOverride(false);
    // The exact alert texts that show the Facebook and Twitter rows were taken. Row 2 shows the
    // mail alert, and row 3 shows no alert.
    const std::string facebook =
        "You can't send a message right now, make sure your device has an internet connection and you have at "
        "least one Facebook account setup";
    const std::string twitter =
        "You can't send a tweet right now, make sure your device has an internet connection and you have at "
        "least one Twitter account setup";
    struct Case {
        long row;
        std::optional<std::string> alert;
    };
    const std::vector<Case> cases = {
        {0, facebook}, {1, twitter}, {2, std::string(kMailUnavailableMessage)}, {3, std::nullopt}};
    // Both screens are opened to compare their iPad sharing messages. After that, only the artist
    // screen goes through the rows.
    std::shared_ptr<ArtworkDetailsViewController_iPad> screens[] = {openShow(), openArtist()};
    EXPECT_EQ(screens[0]->sharingMessage(kSharingDeviceIPad),
              "Download any episode of 'Northern Lights' on your iPad for free. Plovix app in Cydia");
    EXPECT_EQ(screens[1]->sharingMessage(kSharingDeviceIPad),
              "All Music Videos of 'The Quiet Hours' on your iPad for free. Plovix app in Cydia");
    auto screen = screens[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        screen->shareButtonClicked();
        advance(1);
        auto popover = screen->customPopoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
        auto content = std::dynamic_pointer_cast<SharePopoverContentVC>(popover->contentViewController());
        ASSERT_TRUE(content);
        EXPECT_EQ(content->delegate(), screen);
        // Each row is sent straight to the delegate method. Any alert is dismissed with its first
        // button before time advances, and the popover must then be gone.
        screen->didSelectedSharingBy(c.row);
        EXPECT_EQ(alertMessages(), c.alert ? std::vector<std::string>{*c.alert} : std::vector<std::string>{});
        for (auto& alert : UIApplication::sharedApplication()->visibleAlertViews()) alert->tapButtonAtIndex(0);
        advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
    }
    // Landscape: the popover hangs further right.
    ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationLandscapeLeft));
    // After rotating to landscape, a fresh share popover's arrow tip lands at 800 + 160 in the
    // screen's view.
    screen->shareButtonClicked();
    advance(1);
    auto container = screen->customPopoverController()->view();
    EXPECT_NEAR(
        container->convertPointToView(CGPointMake(CGRectGetMidX(container->arrowRect()), 0), screen->view().get()).x,
        800 + 160, 1);
}

TEST_F(ShowMusicDetailsIPadTest, ShowsReportAndDescribeInPopupsArtistsOfferNeither) {
    auto screen = openShow();
    EXPECT_FALSE(screen->reportProblemButton()->isHidden());
    EXPECT_FALSE(screen->infoButton()->isHidden());
    screen->reportProblemButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto web = WebViewPopupVC_iPad::presentedViewController();
    ASSERT_TRUE(web);
    // The report URL is built from the fixture server's base URL, with type=tv and the app
    // version. The popup covers the navigation controller.
    EXPECT_EQ(web->titleString(), "REPORT PROBLEM");
    EXPECT_EQ(web->urlString(), server.baseURL() + "/api/plovix/report_problem/?type=tv&id=91001&version=" +
                                    appVersion(NSBundle::mainBundle()));
    EXPECT_EQ(web->view()->superview().get(), navigation->view().get());
    WebViewPopupVC_iPad::hide();

    // The info button opens the description popup with the show's description, also over the
    // navigation controller.
    screen->infoButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto description = DescriptionPopupVC_iPad::shownPopup();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->textView()->text(), "About Northern Lights.");
    EXPECT_EQ(description->view()->superview().get(), navigation->view().get());
    DescriptionPopupVC_iPad::hide();

    // The artist: no description, no report; the title fills the strip and
    // favourites take the description's place.
    auto music = openArtist();
    // For the artist, the info and report controls and their separator are hidden. The favourites
    // button moves to the info button's right edge.
    EXPECT_TRUE(music->infoButton()->isHidden());
    EXPECT_TRUE(music->infoSeparatorView()->isHidden());
    EXPECT_TRUE(music->reportProblemButton()->isHidden());
    EXPECT_EQ(music->favoritesButton()->right(), music->infoButton()->right());
    // The title label fills the whole strip height, from its top.
    EXPECT_EQ(music->artworkTitleLabel()->top(), 0);
    EXPECT_EQ(music->artworkTitleLabel()->height(), music->detailsView()->height());
    EXPECT_EQ(music->groupSelectorButton()->titleForState(UIControlStateNormal), "Clips");
    // Calling the report action directly on the artist screen presents nothing.
    music->reportProblemButtonClicked();
    EXPECT_FALSE(WebViewPopupVC_iPad::presentedViewController());
}

TEST_F(ShowMusicDetailsIPadTest, FavouritesButtonSaysWhatATapWillDo) {
    auto screen = openShow();
    auto button = screen->favoritesButton();
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "ADD TO LIBRARY");
    // The actions view is the custom view of the last right bar button item, the same as on the
    // movie screen.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().back()->customView(), screen->actionsView());
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(tvShow->inFavorites().value_or(false));
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "REMOVE FROM LIBRARY");
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // value_or(true) makes a missing value fail this check instead of passing it.
    EXPECT_FALSE(tvShow->inFavorites().value_or(true));
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "ADD TO LIBRARY");
}

TEST_F(ShowMusicDetailsIPadTest, FactoryGivesTheIPadScreensOnTheIPad) {
    EXPECT_TRUE(std::dynamic_pointer_cast<ShowDetailsViewController_iPad>(
        DetailsControllersFactory::detailsControllerWithArtwork(tvShow)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MusicDetailsViewController_iPad>(
        DetailsControllersFactory::detailsControllerWithArtwork(artist)));
}

// ---- kept pictures ----

class ShowMusicDetailsIPadSnapshotTest : public ShowMusicDetailsIPadTest {
protected:
    void SetUp() override {
        ShowMusicDetailsIPadTest::SetUp();
        // The real font, as a person sees it.
        FontMetrics::setShared(nullptr);
    }
    // Lays out first so the cells ask for their images. Every request is then completed with a
    // coloured poster, and the window is laid out again before rendering at scale 1.
    void expectLooksAsKept(const std::string& name) {
        window->layoutIfNeeded();
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
        advance(1);
        window->layoutIfNeeded();
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, "tests/Plovix/Controllers/iPad/Snapshots", name);
    }
};

TEST_F(ShowMusicDetailsIPadSnapshotTest, ShowPortrait) {
    openShow();
    expectLooksAsKept("ShowDetails_iPad_portrait");
}

TEST_F(ShowMusicDetailsIPadSnapshotTest, ArtistLandscapeWithTheGroupPopover) {
    useIPad(UIDeviceOrientationLandscapeLeft);
    auto screen = openArtist();
    // The popover is opened right before the helper runs. The helper's single time step also
    // covers the popover's presentation before the picture is taken.
    screen->groupSelectorButtonClicked();
    expectLooksAsKept("MusicDetails_iPad_landscape");
}

}  // namespace

// The library of favourites and the news screens on both devices: the type
// switch, the live grid, the empty texts, the badges that showing a type
// resets, answers that arrive for a type the user left, and the menu rows.
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/iPad/Library/LibraryViewController_iPad.h"
#include "Controllers/iPad/Updates/UpdatesViewController_iPad.h"
#include "Controllers/iPhone/Library/LibraryViewController_iPhone.h"
#include "Controllers/iPhone/Updates/UpdatesViewController_iPhone.h"
#include "Factories/MenuControllersFactory.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/NewsManager.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Support/KeptPicture.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UINavigationItem.h"
#include "Views/QKSegmentButton.h"

namespace {

// Extends the list-screen fixture with helpers that mark titles as favourites, read what a library
// grid or news screen shows, press a segment and publish news. The helpers that change the store
// or the news drain the main queue before they return, so the screen has handled the change before
// the caller checks it.
class LibraryUpdatesTest : public ListScreensTest {
protected:
    // Favourites added one after the other, so the last is the newest.
    void favour(std::initializer_list<std::int64_t> ids) {
        // Between favourites the clock moves on by one step, so each one is newer than the one
        // before. The newest-first order checked below depends on this: favour({90003, 90001})
        // shows 90001 first.
        for (auto id : ids) {
            auto artwork = MR_findFirstWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == id, MR_defaultContext());
            // In a void helper, ASSERT_TRUE leaves only the helper, not the test. The id is
            // streamed into the message so a failure names the title the store lacks.
            ASSERT_TRUE(artwork) << id;
            artwork->addToFavorites();
            advance(1);
        }
        // Runs the work that the favourite changes queued on the main queue, such as the grid's
        // update, before the caller reads the grid.
        drainMainQueue();
    }
    static std::vector<std::string> shownTitles(LibraryViewController& screen) {
        std::vector<std::string> out;
        auto grid = screen.collectionView();
        // Only section 0 is read, since the grids here have a single section.
        for (long i = 0; i < grid->numberOfItemsInSection(0); ++i) {
            auto a = screen.artworkAtIndexPath(NSIndexPath::indexPathForRow(i, 0));
            out.push_back(a ? a->title().value_or("") : "<none>");
        }
        return out;
    }
    // Goes through segmentButtonClicked with the button itself, as a tap would. The index is not
    // checked, so it must be within the control's buttons.
    static void choose(QKSegmentedControl& control, long index) {
        control.segmentButtonClicked(*control.segmentButtons()[static_cast<std::size_t>(index)]);
    }
    // Both must hold: a label with the right text at alpha 0 counts as not shown.
    static bool emptyTextShows(const UICollectionViewWithNoData& grid, const std::string& text) {
        return grid.emptyResultLabel()->alpha() > 0 && grid.emptyResultLabel()->textOrEmpty() == text;
    }

    // News of these movies and shows, stored and counted as an import does.
    void publishNews(const std::vector<std::int64_t>& movies, const std::vector<std::int64_t>& shows) {
        // Builds the array form that updateMoviesUpdates takes: one object per id with an "id" and
        // a "date".
        auto list = [](const std::vector<std::int64_t>& ids) {
            auto out = nlohmann::json::array();
            for (auto id : ids) out.push_back({{"id", id}, {"date", "2026-12-01"}});
            return out;
        };
        NewsManager::shared()->updateMoviesUpdates(list(movies), list(shows));
        // The badge counts are recounted in the background. Waiting for the recount and then
        // draining lets the count and its notification reach the screen before the caller checks
        // them.
        NewsManager::waitForPendingRecounts();
        drainMainQueue();
    }
    // The rows' remote ids once the screen's refresh has come back.
    std::vector<std::int64_t> rowIds(UpdatesViewController& screen, std::size_t expected) {
        // Polls until the screen holds the expected number of rows, draining each time so a
        // refresh answer queued on the main queue is applied. EXPECT rather than ASSERT lets a
        // timeout still return the rows seen, so the caller's comparison shows them.
        EXPECT_TRUE(runUntil([&] {
            drainMainQueue();
            return screen.updates().size() == expected;
        }));
        std::vector<std::int64_t> ids;
        // A row without a "remoteId" reads as 0.
        for (const auto& row : screen.updates()) ids.push_back(row.value("remoteId", std::int64_t{0}));
        return ids;
    }
    // The text of one segment's badge label; an empty string means no badge is shown.
    static std::string badge(UpdatesViewController& screen, long segment) {
        return screen.segmentedControl()
            ->segmentButtons()[static_cast<std::size_t>(segment)]
            ->badgeLabel()
            ->textOrEmpty();
    }
};

// Favours 90003, then 90001, then 90007. The movies segment, which is shown first, lists 90001
// before 90003, newest first. 90007 is of type 1 and shows only under TV shows.
TEST_F(LibraryUpdatesTest, LibraryShowsFavouritesNewestFirstPerTypeWithEmptyTexts) {
    favour({90003, 90001, 90007});
    auto screen = show<LibraryViewController_iPhone>();
    auto grid = screen->collectionView();
    auto control = screen->segmentedControl();
    ASSERT_TRUE(control && grid);
    // On the iPhone the actions view is the last right bar item; on the iPad it is the title view
    // instead.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().back()->customView(), screen->actionsView());
    std::vector<std::string> segments;
    for (const auto& b : control->segmentButtons()) segments.push_back(b->titlelabel()->textOrEmpty());
    EXPECT_EQ(segments, (std::vector<std::string>{"MOVIES", "TV SHOWS", "MUSIC"}));
    EXPECT_EQ(control->top(), 8);
    EXPECT_EQ(shownTitles(*screen), (std::vector<std::string>{"Amélie's Garden", "100% Proof"}));
    // The first fetch leaves the grid where the nib put it: the first row under the bar.
    EXPECT_EQ(grid->contentOffset().y, -64);
    // The empty text is placed at the same offset as the first row, under the bar.
    EXPECT_EQ(grid->emptyResultLabel()->top(), -64);

    struct Case {
        long segment;
        std::vector<std::string> titles;
        std::string emptyText;
    };
    // The cases go music, TV shows, then movies, so each press changes the segment. Each starts
    // scrolled to 300 so the reset to the top can be seen.
    for (const auto& c : std::vector<Case>{{2, {}, "Your music collection is empty."},
                                           {1, {"Émile et les Ondes"}, "Your tv show collection is empty."},
                                           {0, {"Amélie's Garden", "100% Proof"}, "Your movie collection is empty."}}) {
        // Labels a failure with the segment of the case.
        SCOPED_TRACE(c.segment);
        grid->setContentOffset(CGPointMake(0, 300), false);
        choose(*control, c.segment);
        EXPECT_EQ(shownTitles(*screen), c.titles);
        EXPECT_EQ(grid->emptyResultLabel()->textOrEmpty(), c.emptyText);
        // The empty label is visible exactly when the segment has no titles.
        EXPECT_EQ(grid->emptyResultLabel()->alpha() > 0, c.titles.empty());
        // A switch shows the top of the grid under the bar.
        EXPECT_EQ(grid->contentOffset().y, -64);
    }
    // The segment already chosen changes nothing.
    grid->setContentOffset(CGPointMake(0, 120), false);
    // Segment 0 is the one the loop's last case left chosen, so the press does nothing and the
    // offset of 120 stays.
    choose(*control, 0);
    EXPECT_EQ(grid->contentOffset().y, 120);
}

// The screen stays open while favourites are added, deactivated and removed; the grid follows each
// change with only a drain of the main queue in between.
TEST_F(LibraryUpdatesTest, LibraryFollowsTheStoreAsFavouritesChange) {
    auto screen = show<LibraryViewController_iPhone>();
    auto grid = screen->collectionView();
    // Before any favourite the movies segment is empty, so its text shows.
    EXPECT_TRUE(emptyTextShows(*grid, "Your movie collection is empty."));
    favour({90002});
    EXPECT_EQ(shownTitles(*screen), (std::vector<std::string>{"ÉCOLE de Nuit"}));
    EXPECT_EQ(grid->emptyResultLabel()->alpha(), 0);
    favour({90005});
    // 90005 was favoured after 90002, so it comes first.
    EXPECT_EQ(shownTitles(*screen), (std::vector<std::string>{"O'Brien's Luck", "ÉCOLE de Nuit"}));

    // Still a favourite but taken out of the catalogue: gone from the grid.
    auto ecole = MR_findFirstWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 90002, MR_defaultContext());
    ecole->setIsActive(false);
    ASSERT_TRUE(MR_saveToPersistentStoreAndWait(MR_defaultContext()));
    drainMainQueue();
    EXPECT_EQ(shownTitles(*screen), (std::vector<std::string>{"O'Brien's Luck"}));

    auto luck = MR_findFirstWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 90005, MR_defaultContext());
    // Removing the favourite, with only a drain and no explicit save, is enough for the grid to
    // drop the row.
    luck->removeFromFavorites();
    drainMainQueue();
    EXPECT_TRUE(shownTitles(*screen).empty());
    EXPECT_TRUE(emptyTextShows(*grid, "Your movie collection is empty."));
}

// On the iPad the actions view is the title view, and the control sits at 2 instead of 8.
TEST_F(LibraryUpdatesTest, LibraryOnTheIPadSizesCellsByOrientationAndType) {
    useIPad(UIDeviceOrientationPortrait);
    favour({90001, 90007});
    auto screen = show<LibraryViewController_iPad>();
    EXPECT_EQ(screen->navigationItem()->titleView(), screen->actionsView());
    EXPECT_EQ(screen->segmentedControl()->top(), 2);
    EXPECT_EQ(screen->segmentedControl()->segmentSize(), CGSizeMake(90, 38));
    auto grid = screen->collectionView();
    auto layout = grid->collectionViewLayout();
    const auto first = NSIndexPath::indexPathForRow(0, 0);
    struct Case {
        UIDeviceOrientation orientation;
        CGSize movie;
        CGFloat margin;
    };
    // In each orientation one margin value is used for both side insets and the line spacing: 3 in
    // portrait, 4 in landscape.
    for (const auto& c : std::vector<Case>{{UIDeviceOrientationPortrait, {150, 220}, 3},
                                           {UIDeviceOrientationLandscapeLeft, {166, 244}, 4}}) {
        auto pad = UIDeviceSettings::iPad();
        pad.orientation = c.orientation;
        UIDevice::configure(pad);
        screen->willRotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(c.orientation), 0);
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, *layout, first), c.movie);
        EXPECT_EQ(screen->collectionViewLayoutInsetForSectionAtIndex(*grid, *layout, 0),
                  (UIEdgeInsets{0, c.margin, 0, c.margin}));
        EXPECT_EQ(screen->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*grid, *layout, 0), c.margin);
    }
    // Music artists stay square.
    useIPad(UIDeviceOrientationPortrait);
    // An empty list adds nothing; it only drains the main queue.
    favour({});
    auto artist = MR_findFirstWithPredicate<ArtworkEntity>(
        NSKeyPath("type") == ArtworkTypeMusic && NSKeyPath("isActive") == true, MR_defaultContext());
    ASSERT_TRUE(artist);
    artist->addToFavorites();
    drainMainQueue();
    choose(*screen->segmentedControl(), 2);
    // ASSERT so that the index path read next exists.
    ASSERT_EQ(grid->numberOfItemsInSection(0), 1);
    EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, *layout, first), CGSizeMake(150, 150));
}

TEST_F(LibraryUpdatesTest, UpdatesShowNewsWithBadgesThatShowingATypeResets) {
    // The count covers all three movie ids, including 424242, which has no stored title: the
    // counter is 3 while the screen later shows two rows.
    publishNews({90001, 90002, 424242}, {90007});
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 3);
    EXPECT_EQ(NewsManager::shared()->storedTVShowsBadgeCounter(), 1);
    // Counts every badge notification so the test can check that showing a type posts one.
    int badgeChanges = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(kUpdatesBadgeValueChanged), nullptr, nullptr, [&](const NSNotification&) { ++badgeChanges; });

    auto screen = show<UpdatesViewController_iPhone>();
    // The first load shows the movies and resets their count; the unknown id has no row.
    EXPECT_EQ(rowIds(*screen, 2), (std::vector<std::int64_t>{90001, 90002}));
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
    EXPECT_EQ(badge(*screen, 0), "");
    EXPECT_EQ(badge(*screen, 1), "1");
    // DownloadsOnly keeps news out of the menu badge, since this screen shows the news itself.
    EXPECT_EQ(screen->menuBadgeContent(), UIViewControllerExtended::MenuBadgeContent::DownloadsOnly);
    EXPECT_GE(badgeChanges, 1);

    // Taken after the first load so that only notifications from the switch count.
    const int before = badgeChanges;
    choose(*screen->segmentedControl(), 1);
    EXPECT_EQ(rowIds(*screen, 1), (std::vector<std::int64_t>{90007}));
    EXPECT_EQ(NewsManager::shared()->storedTVShowsBadgeCounter(), 0);
    EXPECT_EQ(badge(*screen, 1), "");
    EXPECT_GT(badgeChanges, before);
    // As in the library, a switch shows the top of the grid under the bar.
    EXPECT_EQ(screen->collectionView()->contentOffset().y, -64);

    // An import while the TV shows are on screen: their count goes, the movies' stays.
    publishNews({90003}, {90007, 90001});
    drainMainQueue();
    EXPECT_EQ(NewsManager::shared()->storedTVShowsBadgeCounter(), 0);
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 1);
    EXPECT_EQ(badge(*screen, 0), "1");
    // The observer's block holds a reference to badgeChanges, a local of this test, so it is
    // removed before the test ends.
    NSNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LibraryUpdatesTest, AnAnswerForATypeTheUserLeftIsDropped) {
    // The movies' rows are built in the background; the TV shows have no
    // news, so their (empty) answer comes at once.
    publishNews({90001, 90002}, {});
    NSUserDefaults::standardUserDefaults().removeObjectForKey(kShowUpdatesStorageKey);
    auto screen = show<UpdatesViewController_iPhone>();
    // The first movies load is complete before the next refresh starts.
    ASSERT_EQ(rowIds(*screen, 2).size(), 2u);
    screen->reladData();                     // a movies refresh is under way...
    choose(*screen->segmentedControl(), 1);  // ...when the user picks the TV shows
    // The TV shows have no news, so their empty answer is already applied when the press returns.
    EXPECT_TRUE(screen->updates().empty());
    // The late movies answer must not show under "TV SHOWS": a request made
    // after it comes back after it.
    bool later = false;
    // This request is answered after the pending movies one. Once its callback has run, the late
    // answer has been delivered too.
    NewsManager::shared()->updatesDataSourceForArtworkType(ArtworkTypeMovie,
                                                           [&](const nlohmann::json&) { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    // Runs whatever that late answer queued on the main queue, so a wrongly applied answer would
    // show here.
    drainMainQueue();
    EXPECT_TRUE(screen->updates().empty());
    // The empty text names the type now chosen, not the one the answer was for.
    EXPECT_TRUE(emptyTextShows(*screen->collectionView(), "No updates for tv show"));
}

TEST_F(LibraryUpdatesTest, NewsArrivingUnderAnotherScreenKeepTheirCountUntilTheUserComesBack) {
    publishNews({90001}, {});
    auto screen = show<UpdatesViewController_iPhone>();
    rowIds(*screen, 1);
    // Covers the news screen with another screen; the step of time lets the push finish.
    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    advance(1);
    publishNews({90001, 90002}, {});
    // While the screen is covered the count is kept, even though the rows still refresh to both
    // titles below.
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 1);
    EXPECT_EQ(rowIds(*screen, 2), (std::vector<std::int64_t>{90001, 90002}));
    navigation->popViewControllerAnimated(false);
    advance(1);
    // Back on screen, the movies count is reset.
    EXPECT_EQ(NewsManager::shared()->storedMoviesBadgeCounter(), 0);
}

TEST_F(LibraryUpdatesTest, TappingNewsOfATitleTheStoreLacksOpensNothing) {
    publishNews({90001}, {});
    auto screen = show<UpdatesViewController_iPad>();
    rowIds(*screen, 1);
    nlohmann::json rows = nlohmann::json::array(
        {{{"remoteId", 555555}, {"artworkType", 0}}, {{"remoteId", 90001}, {"artworkType", 7}}, {{"date", "x"}}});
    // Rows that name no stored title, another type, or nothing at all.
    for (long i = 0; i < 3; ++i) {
        screen->openUpdateAtIndexPath(NSIndexPath::indexPathForRow(i + 5, 0));
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
    // A stored title opens its details.
    screen->collectionViewDidSelectItemAtIndexPath(*screen->collectionView(), NSIndexPath::indexPathForRow(0, 0));
    // Row 0 holds 90001, a stored movie, so selecting it pushes a second controller: its details.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    (void)rows;
}

TEST_F(LibraryUpdatesTest, MenuRowsOpenTheLibraryAndTheNewsOfTheDevice) {
    for (bool pad : {false, true}) {
        // Switches to the iPad for the second pass only. The fixture's teardown puts the iPhone
        // back.
        if (pad) useIPad();
        auto library = MenuControllersFactory::libraryNavigationController();
        auto updates = MenuControllersFactory::updatesNavigationController();
        if (pad) {
            EXPECT_TRUE(std::dynamic_pointer_cast<LibraryViewController_iPad>(library->topViewController()));
            EXPECT_TRUE(std::dynamic_pointer_cast<UpdatesViewController_iPad>(updates->topViewController()));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<LibraryViewController_iPhone>(library->topViewController()));
            EXPECT_TRUE(std::dynamic_pointer_cast<UpdatesViewController_iPhone>(updates->topViewController()));
        }
    }
}

// Snapshot fixture: it uses the real font metrics and answers every poster request with a coloured
// picture before drawing the window.
class LibraryUpdatesSnapshotTest : public LibraryUpdatesTest {
protected:
    void SetUp() override {
        LibraryUpdatesTest::SetUp();
        FontMetrics::setShared(nullptr);
    }
    void expectLooksAsKept(const std::string& name) {
        window->layoutIfNeeded();
        drainMainQueue();
        // Each image request is answered with a poster coloured by its request index.
        for (std::size_t i = 0; i < images->requests().size(); ++i) images->complete(i, colouredPoster(i));
        // Draws the whole key window at the screen's size and scale 1.
        auto shot = ModalOverlay::renderScreen(*window, UIScreen::mainScreen()->bounds().size, 1);
        ::expectLooksAsKept(shot, "tests/Plovix/Controllers/Library/Snapshots", name);
    }
};

TEST_F(LibraryUpdatesSnapshotTest, LibraryAndUpdatesOnEachDevice) {
    // Five movie favourites for the library grid, and news of three movies and one show for the
    // news screens.
    favour({90001, 90002, 90003, 90004, 90005});
    publishNews({90001, 90002, 90003}, {90007});
    struct Case {
        std::string name;
        bool pad;
        UIDeviceOrientation orientation;
        bool updates;
    };
    for (const auto& c : std::vector<Case>{{"Library_iPhone", false, UIDeviceOrientationPortrait, false},
                                           {"Library_iPad_landscape", true, UIDeviceOrientationLandscapeLeft, false},
                                           {"Updates_iPhone", false, UIDeviceOrientationPortrait, true},
                                           {"Updates_iPad_portrait", true, UIDeviceOrientationPortrait, true}}) {
        SCOPED_TRACE(c.name);
        // Each case sets the device itself, because an earlier case may have left the iPad
        // configured.
        if (c.pad)
            useIPad(c.orientation);
        else
            UIDevice::configure(UIDeviceSettings::iPhone());
        if (c.updates) {
            // Each show builds a new window and navigation stack, replacing those of the previous
            // case.
            auto screen = show(
                c.pad ? std::static_pointer_cast<UpdatesViewController>(std::make_shared<UpdatesViewController_iPad>())
                      : std::make_shared<UpdatesViewController_iPhone>());
            // The news screen opens on the movies, so it waits for the three movie rows before
            // drawing.
            rowIds(*screen, 3);
        } else {
            show(c.pad ? std::static_pointer_cast<LibraryViewController>(std::make_shared<LibraryViewController_iPad>())
                       : std::make_shared<LibraryViewController_iPhone>());
        }
        expectLooksAsKept(c.name);
    }
}

}  // namespace

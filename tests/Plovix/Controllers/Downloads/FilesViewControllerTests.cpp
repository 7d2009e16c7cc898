// The downloaded-files screen over a real store in the sandbox: sections and
// order, the empty text, edit mode and deletion through the background
// removal, the layout per device and orientation, and playing a file.
#include "Controllers/Common/Files/FilesViewController.h"
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Factories/MenuControllersFactory.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "Player/PlaybackManager.h"
#include "Plovix/Controllers/Downloads/DownloadsScreensTestSupport.h"
#include "Views/FilesCollectionReusableView.h"

namespace {

class FilesScreenTest : public DownloadsScreenTest {
protected:
    std::shared_ptr<FilesViewController> open() {
        auto stack = MenuControllersFactory::filesNavigationController();
        // The factory's stack holds the files screen as its first controller. It is kept with its
        // grid for the helpers below.
        screen = std::dynamic_pointer_cast<FilesViewController>(stack->viewControllers().front());
        showInWindow(stack);
        grid = screen->collectionView();
        return screen;
    }

    // The language ids shown, section by section.
    std::vector<std::vector<std::int64_t>> shownIds() {
        std::vector<std::vector<std::int64_t>> out;
        // One inner vector per section, in shown order. A language without a remote id shows as
        // -1.
        for (long s = 0; s < grid->numberOfSections(); ++s) {
            out.emplace_back();
            for (long i = 0; i < grid->numberOfItemsInSection(s); ++i)
                out.back().push_back(screen->languageAtIndexPath({s, i})->remoteId().value_or(-1));
        }
        return out;
    }
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        for (long s = 0; s < grid->numberOfSections(); ++s) {
            auto header = std::dynamic_pointer_cast<FilesCollectionReusableView>(
                screen->collectionViewViewForSupplementaryElementOfKindAtIndexPath(
                    *grid, std::string(UICollectionElementKindSectionHeader), {s, 0}));
            // A section with no header view gives "?", so the comparison fails visibly instead of
            // crashing.
            out.push_back(header ? header->headerView()->titleLabel()->textOrEmpty() : "?");
        }
        return out;
    }
    std::shared_ptr<UIVideoUnitCell> cellAt(const NSIndexPath& ip) {
        // Lays out first, so cellForItemAtIndexPath has a cell for the path.
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<UIVideoUnitCell>(grid->cellForItemAtIndexPath(ip));
    }
    void tapMark(const NSIndexPath& ip) {
        auto cell = cellAt(ip);
        ASSERT_TRUE(cell && cell->editModeButton());
        // The tap goes through the window like a touch, so the button's hidden state and frame
        // count.
        window->tapView(*cell->editModeButton());
    }

    // Two episodes of one season (the second downloaded later), a movie and a
    // music video; the movie and the episode share the language id 7.
    void fourFiles() {
        auto season = unitOf(1, 20, "Show");
        auto episode2 = makeUnit(season->videoGroup(), 2, 202);
        downloaded(season, 7, "en", 100);
        downloaded(episode2, 8, "en", 200);
        downloaded(unitOf(0, 30, "Movie"), 7, "en", 300);
        downloaded(unitOf(2, 40, "Artist", 3), 9, "en", 400);
        // Language 10 is not downloaded, so it must not appear on the screen.
        makeLanguage(episode2, 10, "de");  // not downloaded
        save();
    }

    std::shared_ptr<FilesViewController> screen;
    std::shared_ptr<UICollectionViewWithNoData> grid;
};

TEST_F(FilesScreenTest, EmptyStoreShowsTheEmptyText) {
    open();
    EXPECT_EQ(grid->numberOfSections(), 0);
    auto label = grid->emptyResultLabel();
    EXPECT_EQ(label->textOrEmpty(), "Your collection of downloads is empty.");
    EXPECT_DOUBLE_EQ(label->alpha(), 1);
    EXPECT_DOUBLE_EQ(label->top(), -64);
    // The bar: menu button left, EDIT right, DELETE hidden.
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItems().back()->customView(), screen->menuButton());
    EXPECT_EQ(screen->actionsView()->editButton()->titleForState(UIControlStateNormal), "EDIT");
    EXPECT_TRUE(screen->actionsView()->deleteButton()->isHidden());
}

TEST_F(FilesScreenTest, GroupsByTitleWithTheNewestDownloadFirst) {
    fourFiles();
    open();
    // Sections run from the newest download: the artist (400), the movie (300), then the show (its
    // newest is 200).
    EXPECT_EQ(headers(), (std::vector<std::string>{"Artist. (Clips)", "Movie", "Show - Season 1"}));
    // Within the show, episode 2 (date 200) comes before episode 1 (date 100).
    EXPECT_EQ(shownIds(), (std::vector<std::vector<std::int64_t>>{{9}, {7}, {8, 7}}));
    EXPECT_DOUBLE_EQ(grid->emptyResultLabel()->alpha(), 0);
    // A download finished elsewhere appears through the store.
    downloaded(makeUnit(makeGroup(makeTitle(0, 31, "Another"), 0), 0, 310), 11, "en", 500);
    save();
    EXPECT_EQ(headers().front(), "Another");
}

TEST_F(FilesScreenTest, MarksAreClearedByLeavingEditMode) {
    fourFiles();
    open();
    EXPECT_TRUE(cellAt({0, 0})->editModeButton()->isHidden());
    window->tapView(*screen->actionsView()->editButton());
    EXPECT_TRUE(screen->inEditMode());
    EXPECT_EQ(screen->actionsView()->editButton()->titleForState(UIControlStateNormal), "DONE");
    EXPECT_FALSE(screen->actionsView()->deleteButton()->isHidden());
    EXPECT_FALSE(cellAt({0, 0})->editModeButton()->isHidden());

    tapMark({2, 0});
    tapMark({1, 0});
    // Marks are kept in tap order as type and id pairs. This keeps the movie and the episode that
    // share id 7 apart.
    ASSERT_EQ(screen->languageIdsToDelete().size(), 2u);
    EXPECT_EQ(screen->languageIdsToDelete()[0], (ArtworkStatusInfo{ArtworkTypeTVShow, 8}));
    EXPECT_EQ(screen->languageIdsToDelete()[1], (ArtworkStatusInfo{ArtworkTypeMovie, 7}));
    EXPECT_TRUE(cellAt({2, 0})->editModeButton()->isSelected());
    EXPECT_FALSE(cellAt({2, 1})->editModeButton()->isSelected());
    // A second tap unmarks.
    tapMark({2, 0});
    EXPECT_FALSE(cellAt({2, 0})->editModeButton()->isSelected());
    EXPECT_EQ(screen->languageIdsToDelete().size(), 1u);

    // Two taps: DONE leaves edit mode and drops the marks, then EDIT enters it again, so edit mode
    // starts with no marks.
    window->tapView(*screen->actionsView()->editButton());
    window->tapView(*screen->actionsView()->editButton());
    EXPECT_TRUE(screen->inEditMode());
    EXPECT_TRUE(screen->languageIdsToDelete().empty());
    EXPECT_FALSE(cellAt({1, 0})->editModeButton()->isSelected());
}

TEST_F(FilesScreenTest, DeletingAsksFirstAndRemovesOnlyTheMarkedFiles) {
    fourFiles();
    open();
    screen->editButtonClicked();
    // Nothing marked.
    screen->deleteButtonClicked();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Plovix|Please, select at least one downloaded file.|OK"});
    tapAlertButton(0);

    tapMark({2, 0});  // the episode, id 8
    tapMark({1, 0});  // the movie, id 7 (the other episode has id 7 too)
    window->tapView(*screen->actionsView()->deleteButton());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Plovix|Remove selected files?|No|Yes"});
    // No keeps edit mode and both marks, so the same delete can be asked again.
    tapAlertButton(0);
    EXPECT_TRUE(screen->inEditMode());
    EXPECT_EQ(screen->languageIdsToDelete().size(), 2u);

    screen->deleteButtonClicked();
    tapAlertButton(1);
    // Edit mode ends at once; the files go with the background save.
    EXPECT_FALSE(screen->inEditMode());
    EXPECT_TRUE(screen->languageIdsToDelete().empty());
    // Removal finishes in the background, so the test waits until only the artist and show
    // sections are left.
    ASSERT_TRUE(runUntil([&] { return grid->numberOfSections() == 2; }));
    EXPECT_EQ(shownIds(), (std::vector<std::vector<std::int64_t>>{{9}, {7}}));
    EXPECT_EQ(headers().at(1), "Show - Season 1");
    // Each removed file is recorded as its type and id, in the order the files were marked.
    EXPECT_EQ(removals, (std::vector<nlohmann::json>{{{"type", 1}, {"id", 8}}, {{"type", 0}, {"id", 7}}}));
    auto remaining = all<LanguageEntity>(NSKeyPath("isDownloaded") == true);
    EXPECT_EQ(remaining.size(), 2u);
    // The episode with id 7 keeps both its flag and its file, so removal matched the movie by type
    // as well as by id.
    auto episode =
        first<LanguageEntity>(NSKeyPath("remoteId") == 7 && NSKeyPath("videoUnit.videoGroup.artwork.type") == 1);
    EXPECT_EQ(episode->isDownloaded(), true);
    EXPECT_TRUE(exists(fileOf(episode)));
    EXPECT_FALSE(exists(downloadedPath(0, 7)));
    EXPECT_FALSE(exists(downloadedPath(1, 8)));
}

TEST_F(FilesScreenTest, LayoutFollowsTheDeviceAndOrientation) {
    struct Case {
        const char* name;
        bool pad;
        UIDeviceOrientation orientation;
        CGSize cell;
        CGFloat inset, header;
    };
    fourFiles();
    // Expected cell size, inset (used both as the section inset and as the line spacing) and
    // header height for each device and orientation.
    for (const auto& c : {Case{"iPhone", false, UIDeviceOrientationPortrait, {104, 78}, 2, 30},
                          Case{"iPad portrait", true, UIDeviceOrientationPortrait, {150, 110}, 3, 40},
                          Case{"iPad landscape", true, UIDeviceOrientationLandscapeLeft, {167, 126}, 3, 40}}) {
        SCOPED_TRACE(c.name);
        // The device is set before open, so the new screen lays out for it.
        if (c.pad) useIPad(c.orientation);
        open();
        auto& layout = *grid->collectionViewLayout();
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, layout, {0, 0}), c.cell);
        EXPECT_EQ(screen->collectionViewLayoutInsetForSectionAtIndex(*grid, layout, 0),
                  (UIEdgeInsets{c.inset, c.inset, c.inset, c.inset}));
        EXPECT_EQ(screen->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*grid, layout, 0), c.inset);
        EXPECT_EQ(screen->collectionViewLayoutReferenceSizeForHeaderInSection(*grid, layout, 0),
                  CGSizeMake(0, c.header));
        auto cell = cellAt({0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().size, c.cell);
        EXPECT_EQ(cell->frame().origin.x, c.inset);
        // The progress bar keeps to the cell's bottom right corner.
        EXPECT_DOUBLE_EQ(cell->progressView()->right(), c.cell.width - (c.pad ? 4 : 3));
        auto header = grid->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, {0, 0});
        ASSERT_TRUE(header);
        EXPECT_DOUBLE_EQ(header->height(), c.header);
        // Drops the window and returns to iPhone, so the next case builds a fresh screen on its
        // own device.
        window.reset();
        UIDevice::configure(UIDeviceSettings::iPhone());
    }
}

TEST_F(FilesScreenTest, TurningAnIPadResizesTheCells) {
    useIPad(UIDeviceOrientationPortrait);
    fourFiles();
    open();
    EXPECT_EQ(cellAt({0, 0})->frame().size, CGSizeMake(150, 110));
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    // The clock is advanced so the turn takes effect before the cell is measured again.
    advance(1);
    EXPECT_EQ(cellAt({0, 0})->frame().size, CGSizeMake(167, 126));
}

TEST_F(FilesScreenTest, TapPlaysTheFileEvenInEditMode) {
    fourFiles();
    open();
    screen->editButtonClicked();
    // In edit mode a tap on a cell still plays the file instead of marking it, so no mark is
    // added.
    grid->tapItemAtIndexPath({1, 0});
    auto session = screen->playbackManager();
    ASSERT_TRUE(session);
    auto player = shownPlayer();
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->mediaPlayer());
    // Section 1 is the movie, so the player gets a file URL for type 0, id 7 in the downloads
    // folder.
    EXPECT_EQ(player->mediaPlayer()->contentURL(), "file://" + downloadedPath(0, 7));
    EXPECT_TRUE(screen->languageIdsToDelete().empty());
    // Each tap makes a new session.
    grid->tapItemAtIndexPath({0, 0});
    // Each tap makes a new playback manager rather than reusing the old one.
    EXPECT_NE(screen->playbackManager(), session);
}

TEST_F(FilesScreenTest, TheMenusFilesRowOpensTheScreen) {
    auto menu = std::make_shared<MenuViewController>();
    auto drawer = std::make_shared<DrawerControllerExtended>(std::make_shared<UIViewController>(), menu);
    showInWindow(drawer);
    // The files row replaces the drawer's centre with a navigation stack that starts at the files
    // screen, and marks the row as selected.
    menu->tableView()->tapRowAtIndexPath({0, MenuViewController::kFilesRow});
    auto center = std::dynamic_pointer_cast<UINavigationController>(drawer->centerViewController());
    ASSERT_TRUE(center);
    EXPECT_TRUE(std::dynamic_pointer_cast<FilesViewController>(center->viewControllers().front()));
    EXPECT_EQ(menu->selectedMenuIndex(), MenuViewController::kFilesRow);

    auto stack = MenuControllersFactory::filesNavigationController();
    ASSERT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FilesViewController>(stack->viewControllers().front()));
    // Each call to the factory builds a new stack.
    EXPECT_NE(MenuControllersFactory::filesNavigationController(), stack);
    useIPad();
    auto pad = std::dynamic_pointer_cast<FilesViewController>(
        MenuControllersFactory::filesNavigationController()->viewControllers().front());
    ASSERT_TRUE(pad);
    // On iPad the factory loads the iPad nib.
    EXPECT_EQ(pad->nibName(), "FilesViewController_iPad");
}

TEST(FilesProgressBar, FillsItsShareOfTheTrackAndHidesAtZero) {
    auto shared = std::make_shared<VideoProgressView>(CGRectMake(0, 0, 41, 9));
    auto& bar = *shared;
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.viewWithTag(1), bar.trackView());
    // The track is inset 2 points on each side: 41 - 4 = 37 wide and 9 - 4 = 5 high.
    EXPECT_EQ(bar.trackView()->frame(), CGRectMake(2, 2, 37, 5));
    EXPECT_EQ(bar.trackView()->viewWithTag(2), bar.fillView());
    struct Case {
        CGFloat progress;
        bool hidden;
        CGFloat width;
    };
    // The fill width is the progress times the track's 37 points: 0.5 gives 18.5 and 0.25 gives
    // 9.25. At 0 the bar hides and the fill is empty.
    for (auto c : {Case{0.5, false, 18.5}, Case{1, false, 37}, Case{0, true, 0}, Case{0.25, false, 9.25}}) {
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.isHidden(), c.hidden) << c.progress;
        EXPECT_EQ(bar.fillView()->frame(), CGRectMake(0, 0, c.width, 5)) << c.progress;
    }
}

}  // namespace

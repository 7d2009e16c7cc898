// The iPhone lists: the live grid with its big first posters, search riding on
// the keyboard, the reset on every appearance, the filter screen's effect, and
// the reload after a background import.
#include <algorithm>

#include "Categories/UILabel+Sizes.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/iPhone/Filter/FilterViewController_iPhone.h"
#include "Controllers/iPhone/Movies/MovieDetailsViewController_iPhone.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "Controllers/iPhone/Music/MusicListViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowsListViewController_iPhone.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Support/BackgroundSave.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

using Titles = std::vector<std::string>;

// Fixture over ListScreensTest that adds one helper for reaching an iPhone artwork grid's cells
// directly.
class ArtworkListIPhoneTest : public ListScreensTest {
protected:
    // Asks the screen's data source for the cell rather than the grid's visible cells, so any row
    // can be checked; the dynamic cast yields null when the cell is not a
    // UIListCollectionViewCell.
    static std::shared_ptr<UIListCollectionViewCell> cellAt(ArtworkListViewController_iPhone& screen, long row) {
        auto grid = screen.collectionView();
        auto cell = screen.collectionViewCellForItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(row, 0));
        return std::dynamic_pointer_cast<UIListCollectionViewCell>(cell);
    }
};

TEST_F(ArtworkListIPhoneTest, NewInstallShowsEveryActiveMovieByRating) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    ASSERT_TRUE(grid && screen->fetchedResultsController());
    // Only active movies are counted, so the item count must match activeCount and not every
    // stored movie.
    EXPECT_EQ(static_cast<std::size_t>(grid->numberOfItemsInSection(0)), activeCount(ArtworkTypeMovie));
    auto shown = titles(*grid, *screen->fetchedResultsController());
    // The inactive "Hidden Amélie" rates highest but is not listed.
    EXPECT_EQ(Titles(shown.begin(), shown.begin() + 2), (Titles{"Amélie's Garden", "ÉCOLE de Nuit"}));
    // Walks neighbouring pairs of fetched objects to prove the order never rises; a missing rating
    // counts as 0 on both sides.
    const auto& objects = screen->fetchedResultsController()->fetchedObjects();
    for (std::size_t i = 1; i < objects.size(); ++i) {
        auto a = std::static_pointer_cast<ArtworkEntity>(objects[i - 1]);
        auto b = std::static_pointer_cast<ArtworkEntity>(objects[i]);
        EXPECT_GE(a->rating().value_or(0), b->rating().value_or(0)) << i;
    }
    // The first screenful is on screen, each cell loading its poster.
    EXPECT_FALSE(grid->visibleCells().empty());
    // The first image request must belong to the first visible cell's poster.
    EXPECT_EQ(images->requests().front().url, "http://img.plovix.invalid/posters/x90001.jpg");
    EXPECT_TRUE(grid->alwaysBounceVertical());
    // The fetch reads rows in batches of 20 rather than loading every object at once.
    EXPECT_EQ(screen->fetchedResultsController()->fetchRequest().fetchBatchSize(), 20u);
}

// Each case sets its year filter, shows a fresh screen, and checks the size from the layout
// delegate, the size the layout really applies, and the cell's title area at that size.
TEST_F(ArtworkListIPhoneTest, GridGeometryByTypeAndPosition) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<ArtworkListViewController_iPhone>()> make;
        std::string year;  // the movies' year filter
        long row;
        CGSize size;
        CGFloat titleHeight, fontSize;
    };
    auto movies = [] { return std::make_shared<MoviesListViewController_iPhone>(); };
    auto shows = [] { return std::make_shared<ShowsListViewController_iPhone>(); };
    auto music = [] { return std::make_shared<MusicListViewController_iPhone>(); };
    // Movies and shows use 157 by 235 for rows 0 to 7 and 104 by 152 from row 8 on; music is 104
    // by 104 at every row.
    const std::vector<Case> cases = {
        {"first movie", movies, "", 0, {157, 235}, 40, 14},
        {"row 7", movies, "", 7, {157, 235}, 40, 14},
        {"row 8", movies, "", 8, {104, 152}, 33, 12},
        {"TV row 8", shows, "", 8, {104, 152}, 33, 12},
        {"TV row 7", shows, "", 7, {157, 235}, 40, 14},
        {"five titles: the last is big", movies, "2001", 4, {157, 235}, 40, 14},
        {"music first", music, "", 0, {104, 104}, 33, 12},
        {"music row 9", music, "", 9, {104, 104}, 33, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter manager is shared and keeps its year between cases, so an empty year is
        // written back as "All" rather than left over from the previous case.
        FilterManager::shared()->updateYearFilter(c.year.empty() ? "All" : c.year, ArtworkTypeMovie);
        auto screen = show(c.make());
        auto grid = screen->collectionView();
        // With the 2001 filter exactly five movies remain, so row 4 is the last item and must
        // still get the big size.
        if (!c.year.empty()) {
            ASSERT_EQ(grid->numberOfItemsInSection(0), 5);
        }
        ASSERT_GT(grid->numberOfItemsInSection(0), c.row);
        auto ip = NSIndexPath::indexPathForRow(c.row, 0);
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, *grid->collectionViewLayout(), ip), c.size);
        grid->layoutIfNeeded();
        auto attributes = grid->layoutAttributesForItemAtIndexPath(ip);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->frame().size, c.size);
        auto cell = cellAt(*screen, c.row);
        ASSERT_TRUE(cell);
        // Applying the layout's frame makes the cell lay out its subviews at that size before the
        // title checks. For a big cell the label is 157 - 8 = 149 wide and at most 40 - 2 = 38
        // high.
        cell->setFrame(attributes->frame());
        EXPECT_EQ(cell->titleContainerView()->height(), c.titleHeight);
        EXPECT_EQ(cell->titleContainerView()->bottom(), c.size.height);
        EXPECT_EQ(cell->titleLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", c.fontSize));
        EXPECT_LE(cell->titleLabel()->height(), c.titleHeight - 2);
        // The title wraps at the cell's width, whatever the cell's nib size.
        EXPECT_EQ(cell->titleLabel()->width(), c.size.width - 8);
    }
}

// Two big posters fill the 320 wide row: 2 + 157 + 2 + 157 + 2. Three small ones start at x 2, 108
// and 214, each step being 104 plus a 2 gap.
TEST_F(ArtworkListIPhoneTest, BigPostersFillRowsOfTwoThenSmallOnesRowsOfThree) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    grid->layoutIfNeeded();
    auto frame = [&](long row) {
        return grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(row, 0))->frame();
    };
    EXPECT_EQ(frame(0), CGRectMake(2, 2, 157, 235));
    EXPECT_EQ(frame(1), CGRectMake(161, 2, 157, 235));
    // Rows 6 and 7 share a line, so the eight big posters fill four lines of 235 + 2 = 237 points
    // each.
    EXPECT_EQ(frame(7).origin.y, frame(6).origin.y);
    // The first small line therefore starts at 4 * 237 + 2 = 950.
    EXPECT_EQ(frame(8), CGRectMake(2, 4 * 237 + 2, 104, 152));
    EXPECT_EQ(frame(10), CGRectMake(214, 4 * 237 + 2, 104, 152));
    // Each small line is 152 high plus a 2 gap, so the next starts 154 lower.
    EXPECT_EQ(frame(11).origin.y, frame(8).origin.y + 154);
}

// Dragging down reuses the big cells of the first rows for small ones: each
// title is still wrapped at its own cell's width, one-line and two-line ones
// starting at the same top.
TEST_F(ArtworkListIPhoneTest, ReusedCellsWrapTheirTitlesAsNewOnes) {
    auto screen = show<ShowsListViewController_iPhone>();
    auto grid = screen->collectionView();
    std::size_t checked = 0;
    // Scrolls in steps of 250 points, clamped to the maximum offset, so the loop ends once the
    // bottom is reached.
    while (grid->contentOffset().y < grid->maximumContentOffset().y) {
        grid->setContentOffset({0, std::min(grid->contentOffset().y + 250, grid->maximumContentOffset().y)});
        grid->layoutIfNeeded();
        // Every visible cell is checked after each step, including cells reused from the big rows
        // for small ones.
        for (const auto& ip : grid->indexPathsForVisibleItems()) {
            auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(grid->cellForItemAtIndexPath(ip));
            ASSERT_TRUE(cell);
            auto label = cell->titleLabel();
            SCOPED_TRACE(label->textOrEmpty());
            EXPECT_EQ(label->width(), cell->width() - 8);
            EXPECT_EQ(label->top(), 1);
            // The label is as tall as its text at its own width, but never taller than the title
            // container minus 2.
            EXPECT_EQ(label->height(), std::min(textHeightConstrainedToWidth(*label, label->width()),
                                                cell->titleContainerView()->height() - 2));
            ++checked;
        }
    }
    // Screens overlap, so cells are counted more than once; the total must at least cover every
    // item.
    EXPECT_GE(checked, static_cast<std::size_t>(grid->numberOfItemsInSection(0)));
}

TEST_F(ArtworkListIPhoneTest, SearchFoldsCaseAndAccentsWithinTheStoredFilters) {
    auto filters = FilterManager::shared();
    // The year filter is stored before the screen appears, so search has to narrow the year's five
    // titles and never widen them.
    filters->updateYearFilter("2001", ArtworkTypeMovie);
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    auto& results = *screen->fetchedResultsController();
    const auto yearList = titles(*grid, results);
    ASSERT_EQ(yearList.size(), 5u);

    auto field = screen->searchTextField();
    struct Case {
        std::string text;
        Titles found;
    };
    const std::vector<Case> cases = {
        {"AM", {"Amélie's Garden"}},   // two letters, any case
        {"amé", {"Amélie's Garden"}},  // with its accent
        {"ecole", {"ÉCOLE de Nuit"}},  // without the accent
        {"100%", {}},                  // a title of another year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from an empty field so earlier text does not join the new query.
        erase(*field);
        type(*field, c.text);
        EXPECT_EQ(titles(*grid, results), c.found);
    }
    // Clearing the text restores the year list, not the whole catalogue, because the stored filter
    // still applies.
    erase(*field);
    EXPECT_EQ(titles(*grid, results), yearList);
}

TEST_F(ArtworkListIPhoneTest, SearchTextIsAValueWhereWildcardsAndQuotesMatchThemselves) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    auto field = screen->searchTextField();
    struct Case {
        std::string text;
        Titles found;
    };
    // The percent sign and underscore match only themselves, so "%Proof" and "s_c" find nothing;
    // quotes are part of the value, so the injection-shaped text matches no title.
    const std::vector<Case> cases = {
        {"%", {"100% Proof"}}, {"_", {"snake_case Story"}}, {"O'B", {"O'Brien's Luck"}}, {"%Proof", {}},
        {"s_c", {}},           {"' OR '1'='1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        erase(*field);
        type(*field, c.text);
        EXPECT_EQ(titles(*grid, *screen->fetchedResultsController()), c.found);
    }
}

TEST_F(ArtworkListIPhoneTest, SearchBarRidesOnTheKeyboardAndLeavesItsText) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto field = screen->searchTextField();
    ASSERT_EQ(screen->fakeTextField()->inputAccessoryView(), screen->searchView());
    EXPECT_TRUE(screen->fakeTextField()->isHidden());
    EXPECT_FALSE(screen->searchView()->superview());

    // Both ways of ending a search, cancel and return, are run with the same checks.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "cancel button" : "return key");
        screen->searchButtonClicked();
        EXPECT_TRUE(field->isFirstResponder());
        EXPECT_TRUE(UIKeyboard::isVisible());
        // Docked on the keyboard's top edge, over the bottom of the window.
        EXPECT_EQ(UIKeyboard::accessoryView(), screen->searchView());
        EXPECT_EQ(screen->searchView()->superview(), window);
        // The bar sits above a 216 high keyboard on a 568 high window: 568 - 216 - 44 = 308, with
        // the bar 44 high.
        EXPECT_EQ(screen->searchView()->frame(), CGRectMake(0, 568 - 216 - 44, 320, 44));
        type(*field, "ame");
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1);
        if (way == 0)
            screen->cancelSearchButtonClicked();
        else
            field->pressReturn();
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(screen->fakeTextField()->isFirstResponder());
        EXPECT_FALSE(UIKeyboard::isVisible());
        EXPECT_FALSE(screen->searchView()->superview());
        // Dismissing hides the keyboard and the bar but keeps the text and the filtered grid.
        EXPECT_EQ(field->text(), "ame");
        EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1);
        // Erasing resets the field so the second pass starts from the full list.
        erase(*field);
    }
    // The clear button empties the field and the grid follows.
    type(*field, "ame");
    // The clear button must refetch just as typing does, bringing back every active movie.
    field->clear();
    EXPECT_EQ(static_cast<std::size_t>(screen->collectionView()->numberOfItemsInSection(0)),
              activeCount(ArtworkTypeMovie));
}

TEST_F(ArtworkListIPhoneTest, EveryAppearanceEmptiesTheSearch) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto field = screen->searchTextField();
    screen->searchButtonClicked();
    type(*field, "ame");
    ASSERT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1);
    // A screen pushed over the list (a title's details) and back again.
    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(static_cast<std::size_t>(screen->collectionView()->numberOfItemsInSection(0)),
              activeCount(ArtworkTypeMovie));
}

TEST_F(ArtworkListIPhoneTest, FilterScreenChoicesScrollToTheTopAndReorder) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    // The grid is scrolled away from the top first, so the return to offset 0 after the filter
    // choice can be observed.
    grid->setContentOffset(CGPointMake(0, 600));
    screen->filterButtonClicked();
    // advance(1) lets the push finish before the filter screen is taken from the stack.
    advance(1);
    auto filter = std::dynamic_pointer_cast<FilterViewController_iPhone>(navigation->topViewController());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->artworkType(), ArtworkTypeMovie);
    // "Title" is the second sort row.
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(grid->contentOffset(), CGPointMake(0, 0));
    auto shown = titles(*grid, *screen->fetchedResultsController());
    EXPECT_EQ(shown.front(), "100% Proof");
    // In the language's order: accented capitals and small letters among their
    // letters (by code point they would follow every plain letter).
    auto at = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) - shown.begin(); };
    // Each pair checks that an accented or lower-case title sorts among titles of its own letter
    // rather than after every plain letter.
    EXPECT_LT(at("ÉCOLE de Nuit"), at("Eleven Lanterns South"));
    EXPECT_LT(at("Amélie's Garden"), at("Ashgrove Requiem"));
    EXPECT_LT(at("snake_case Story"), at("The Brass Orchard"));

    // Going back refetches once more; the order stays.
    navigation->popViewControllerAnimated(false);
    // Popping the filter screen refetches again, and the title order must survive it.
    EXPECT_EQ(titles(*grid, *screen->fetchedResultsController()), shown);
    // The other lists keep their own order.
    EXPECT_EQ(FilterManager::shared()->getSortingForArtworkType(ArtworkTypeTVShow), "Rating");
}

// The list screen is dropped while the filter screen stays alive, and the filter's choice must
// still be stored.
TEST_F(ArtworkListIPhoneTest, ScreenGoneBeforeTheFilterReportsIsLeftAlone) {
    auto filter = std::make_shared<FilterViewController_iPhone>();
    {
        auto screen = show<MoviesListViewController_iPhone>();
        screen->filterButtonClicked();
        advance(1);
        filter = std::dynamic_pointer_cast<FilterViewController_iPhone>(navigation->topViewController());
        ASSERT_TRUE(filter);
        // Resetting the window and navigation inside the block leaves the filter as the only owner
        // once the screen goes out of scope.
        window.reset();
        navigation.reset();
    }
    filter->loadViewIfNeeded();
    // Row 2 of the sort table stores the "Added" sort.
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(FilterManager::shared()->getSortingForArtworkType(ArtworkTypeMovie), "Added");
}

TEST_F(ArtworkListIPhoneTest, BackgroundImportReloadsTheGrid) {
    auto screen = show<MoviesListViewController_iPhone>();
    auto grid = screen->collectionView();
    const auto before = grid->numberOfItemsInSection(0);
    // The new movie is saved on a background context with a rating of 5000, and the test expects
    // it to sort ahead of every title in the list.
    ASSERT_TRUE(saveInBackgroundAndWait([](const std::shared_ptr<NSManagedObjectContext>& context) {
        auto a = MR_createInContext<ArtworkEntity>(context);
        a->setType(0);
        a->setRemoteId(95000);
        a->setTitle(std::string("Newly Imported"));
        a->setRating(5000);
        a->setIsActive(true);
    }));
    // runUntil waits until the background save reaches the grid's results as one extra item.
    ASSERT_TRUE(runUntil([&] { return grid->numberOfItemsInSection(0) == before + 1; }));
    EXPECT_EQ(titles(*grid, *screen->fetchedResultsController()).front(), "Newly Imported");
    grid->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<UIListCollectionViewCell>(
        grid->cellForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(first);
    // The reloaded cell at row 0 must show the new title, not a stale one.
    EXPECT_EQ(first->titleLabel()->text(), "Newly Imported");
}

// Builds its own drawer around the navigation stack, since the drawer is what the menu button
// opens.
TEST_F(ArtworkListIPhoneTest, MenuButtonOpensTheDrawerAndATapPushesTheMoviesDetails) {
    auto screen = std::make_shared<MoviesListViewController_iPhone>();
    auto stack = std::make_shared<UINavigationControllerExtended>(screen);
    auto drawer = std::make_shared<DrawerControllerExtended>(stack, std::make_shared<UIViewController>(), nullptr);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(drawer);
    window->makeKeyAndVisible();
    ASSERT_TRUE(screen->menuButton());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), screen->menuButton());
    screen->menuButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideLeft);
    // Pressing the drawer button again closes the open drawer.
    screen->leftDrawerButtonPressed();
    advance(1);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    // Tapping the first item pushes a details screen that holds the same artwork object as the
    // list's row 0.
    screen->collectionView()->tapItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    advance(1);
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto details = std::dynamic_pointer_cast<MovieDetailsViewController_iPhone>(stack->topViewController());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->movieArtwork(), screen->artworkAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

}  // namespace

// The iPad lists: the filter buttons and their popovers, the grid by
// orientation, rotation, and the search in the navigation bar.
#include <vector>

#include "Controllers/iPad/Movies/MoviesListViewController_iPad.h"
#include "Controllers/iPad/Music/MusicListViewController_iPad.h"
#include "Controllers/iPad/Shows/ShowsListViewController_iPad.h"
#include "Managers/DataManager+Downloads.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "UIKit/UINavigationItem.h"
#include "Views/UIListCollectionViewCell.h"

namespace {

// Fixture shared by every iPad list test below. The base fixture's setup runs first and then
// switches to the iPad, so each test starts on an iPad before it shows a screen. Tests that need a
// given orientation call useIPad again with it.
class ArtworkListIPadTest : public ListScreensTest {
protected:
    void SetUp() override {
        ListScreensTest::SetUp();
        useIPad();
    }
    // Where the popover's arrow points, in the window.
    static CGFloat arrowTipX(const ZQPopoverController& popover) {
        // Takes the middle of the arrow's rectangle in the popover's own view and converts it with
        // a null target view, which UIKit treats as window coordinates. Only x is kept, because
        // the arrow points up and only its horizontal place is checked.
        auto container = popover.view();
        CGRect arrow = container->arrowRect();
        return container->convertPointToView(CGPointMake(CGRectGetMidX(arrow), 0), nullptr).x;
    }
    // Reads each row of section 0 through the table's data source, so the result is the text the
    // cells actually display, case included, rather than the model strings.
    static std::vector<std::string> rows(UITableView& table) {
        std::vector<std::string> out;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r)
            out.push_back(table.dataSource()
                              ->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, 0))
                              ->textLabel()
                              ->textOrEmpty());
        return out;
    }
};

// Runs one body over three screens, each built fresh by show(). The filter buttons are laid out
// from the filter view's right edge leftwards: genre ends 10 points in, sort sits 40 points left
// of genre, and year sits 40 points left of sort.
TEST_F(ArtworkListIPadTest, FilterButtonsByTypeStandInARowFromTheRight) {
    // Each case holds a factory for the screen and says whether the year and genre buttons should
    // be visible.
    struct Case {
        std::function<std::shared_ptr<ArtworkListViewController_iPad>()> make;
        bool year, genre;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_shared<MoviesListViewController_iPad>(); }, true, true},
        {[] { return std::make_shared<ShowsListViewController_iPad>(); }, false, true},
        {[] { return std::make_shared<MusicListViewController_iPad>(); }, false, false},
    };
    for (const auto& c : cases) {
        auto screen = show(c.make());
        SCOPED_TRACE(screen->artworkType());
        auto filterView = screen->filterView();
        ASSERT_TRUE(filterView);
        EXPECT_EQ(filterView->width(), 475);
        EXPECT_EQ(screen->navigationItem()->rightBarButtonItems().back()->customView(), filterView);
        EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView(), screen->searchView());
        EXPECT_FALSE(screen->menuButton());
        auto sort = screen->sortingButton(), year = screen->yearButton(), genre = screen->genreButton();
        EXPECT_EQ(sort->descriptionLabel()->text(), "SORT BY");
        EXPECT_EQ(year->descriptionLabel()->text(), "YEAR");
        EXPECT_EQ(genre->descriptionLabel()->text(), "GENRE");
        EXPECT_EQ(sort->mainLabel()->text(), "RATING");
        EXPECT_EQ(year->isHidden(), !c.year);
        EXPECT_EQ(genre->isHidden(), !c.genre);
        // Fixed metrics: half an em a character in 15-point text, plus 30.
        EXPECT_DOUBLE_EQ(sort->width(), 6 * 7.5 + 30);
        // The genre button keeps the rightmost slot, right edge at 465, even on the music screen
        // where it is hidden.
        EXPECT_EQ(genre->right(), 475 - 10);
        if (c.genre) {
            EXPECT_EQ(genre->mainLabel()->text(), "ALL");
            EXPECT_EQ(sort->right(), genre->left() - 40);
        } else {
            // With genre hidden, sort moves into the rightmost slot and ends at 465 itself.
            EXPECT_EQ(sort->right(), 475 - 10);
        }
        if (c.year) {
            EXPECT_EQ(year->mainLabel()->text(), "ALL");
            // Year is checked only where it is shown: on the movies screen it hangs 40 points left
            // of the sort button.
            EXPECT_EQ(year->right(), sort->left() - 40);
        }
    }
}

// Opens each filter popover on the movies screen in turn. It checks the popover's placement, size
// and rows, and its starting selection, then closes it with an outside tap.
TEST_F(ArtworkListIPadTest, PopoversHangUnderTheirButtonsWithTheirLists) {
    auto screen = show<MoviesListViewController_iPad>();
    auto filters = FilterManager::shared();
    struct Case {
        std::string name;
        std::function<void()> click;
        CGFloat anchorX;
        CGSize size;
        std::vector<std::string> list;
    };
    std::vector<std::string> sorts{"RATING", "TITLE", "ADDED", "IMDB"};
    std::vector<std::string> genres, years;
    // The expected genre and year rows come from the filter manager's own lists, uppercased, so
    // this test follows whatever data the store holds.
    for (auto& g : filters->genresList()) genres.push_back(uppercaseText(g));
    for (auto& y : filters->yearsList()) years.push_back(uppercaseText(y));
    // The buttons' edges are read in the filter view, the anchors are in the screen's view.
    const std::vector<Case> cases = {
        {"year", [&] { screen->yearButtonClicked(); }, screen->yearButton()->right() + 70, {140, 170}, years},
        {"sort", [&] { screen->sortingButtonClicked(); }, screen->sortingButton()->right() + 73, {140, 140}, sorts},
        {"genre", [&] { screen->genreButtonClicked(); }, 768 - 260, {200, 240}, genres},
    };
    // Each expected arrow tip is the case's anchor plus 160. For genre that is 768 − 260 + 160 =
    // 668, and a difference of up to 1 point is allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The popover object exists right after the click, but its visibility is only asserted
        // after advance(1).
        c.click();
        auto popover = screen->customPopoverController();
        ASSERT_TRUE(popover);
        advance(1);
        EXPECT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), UIPopoverArrowDirectionUp);
        EXPECT_EQ(popover->contentViewController()->preferredContentSize(), c.size);
        EXPECT_NEAR(arrowTipX(*popover), c.anchorX + 160, 1);
        auto content = std::dynamic_pointer_cast<FilterPopoverContentVC>(popover->contentViewController());
        ASSERT_TRUE(content);
        EXPECT_EQ(rows(*content->contentTableView()), c.list);
        // The sort list starts on "Rating", while year and genre start on "All".
        EXPECT_EQ(content->currentSelection(), c.name == "sort" ? "Rating" : "All");
        // A tap outside closes it; nothing is stored.
        window->tap(CGPointMake(384, 900));
        advance(1);
        EXPECT_FALSE(popover->isPopoverVisible());
        // Once dismissed, the popover no longer holds a view, so a later open has to build one
        // again.
        EXPECT_FALSE(popover->view());
    }
    // Opening and closing three popovers without choosing anything leaves the stored movie sorting
    // at "Rating".
    EXPECT_EQ(filters->getSortingForArtworkType(ArtworkTypeMovie), "Rating");
}

// Choosing a row has to store the filter, refetch the grid, keep its scroll offset and then close
// the popover.
TEST_F(ArtworkListIPadTest, ChoiceStoresRefetchesKeepsTheScrollAndCloses) {
    auto screen = show<MoviesListViewController_iPad>();
    auto grid = screen->collectionView();
    // The offset is set before the choice so the test can show that the refetch does not scroll
    // back to the top.
    grid->setContentOffset(CGPointMake(0, 300));
    screen->sortingButtonClicked();
    advance(1);
    auto popover = screen->customPopoverController();
    auto content = std::dynamic_pointer_cast<SortPopoverContentVC>(popover->contentViewController());
    ASSERT_TRUE(content);
    // Row 1 is "TITLE" in the sort list's order, and it is stored as "Title".
    content->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(FilterManager::shared()->getSortingForArtworkType(ArtworkTypeMovie), "Title");
    EXPECT_EQ(screen->sortingButton()->mainLabel()->text(), "TITLE");
    // The button shrinks to 5 × 7.5 + 30 = 67.5 for "TITLE", but it is laid out again from the
    // right, so it still ends 40 points left of genre.
    EXPECT_EQ(screen->sortingButton()->right(), screen->genreButton()->left() - 40);
    EXPECT_EQ(titles(*grid, *screen->fetchedResultsController()).front(), "100% Proof");
    // Checked before advance(1), while the popover may still be on screen: the refetch has already
    // left the offset at 300.
    EXPECT_EQ(grid->contentOffset(), CGPointMake(0, 300));
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());

    // The year chosen narrows the grid.
    screen->yearButtonClicked();
    advance(1);
    auto years =
        std::dynamic_pointer_cast<YearPopoverContentVC>(screen->customPopoverController()->contentViewController());
    // The row for 2001 is looked up in the popover's own year data set instead of being
    // hard-coded, and its index is then tapped.
    auto row = std::find(years->yearDataSet().begin(), years->yearDataSet().end(), "2001");
    ASSERT_NE(row, years->yearDataSet().end());
    years->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(row - years->yearDataSet().begin(), 0));
    EXPECT_EQ(screen->yearButton()->mainLabel()->text(), "2001");
    // With the year set to 2001, the fixture data leaves 5 movies in the grid.
    EXPECT_EQ(grid->numberOfItemsInSection(0), 5);
}

TEST_F(ArtworkListIPadTest, GridGeometryFollowsTheOrientation) {
    struct Case {
        bool music;
        UIDeviceOrientation orientation;
        CGSize size;
        CGFloat margin;
    };
    // Portrait cells are 150 wide with 3-point margins, and landscape cells are 166 wide with
    // 4-point margins. Music cells are square. On a 768-point grid, 3 + 5×150 + 4×3 + 3 = 768. In
    // landscape, 4 + 6×166 + 5×4 + 4 = 1024.
    const std::vector<Case> cases = {
        {false, UIDeviceOrientationPortrait, {150, 220}, 3},
        {false, UIDeviceOrientationPortraitUpsideDown, {150, 220}, 3},
        {false, UIDeviceOrientationLandscapeLeft, {166, 244}, 4},
        {true, UIDeviceOrientationPortrait, {150, 150}, 3},
        {true, UIDeviceOrientationLandscapeRight, {166, 166}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.music ? "music " : "movies ") + std::to_string(c.orientation));
        // The orientation is set before show(), so the screen is first laid out in it.
        useIPad(c.orientation);
        std::shared_ptr<ArtworkListViewController_iPad> screen;
        if (c.music)
            screen = show<MusicListViewController_iPad>();
        else
            screen = show<MoviesListViewController_iPad>();
        auto grid = screen->collectionView();
        auto& layout = *grid->collectionViewLayout();
        EXPECT_EQ(screen->collectionViewLayoutSizeForItemAtIndexPath(*grid, layout, NSIndexPath::indexPathForRow(0, 0)),
                  c.size);
        EXPECT_EQ(screen->collectionViewLayoutInsetForSectionAtIndex(*grid, layout, 0),
                  (UIEdgeInsets{0, c.margin, 0, c.margin}));
        EXPECT_EQ(screen->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*grid, layout, 0), c.margin);
        // Portrait is inferred from the cell width, so the upside-down case also counts as
        // portrait.
        const bool portrait = c.size.width == 150;
        EXPECT_EQ(screen->filterView()->width(), portrait ? 475 : 730);
        // Five to a row in portrait, six in landscape, edge to edge.
        grid->layoutIfNeeded();
        auto frame = [&](long i) {
            return grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(i, 0))->frame();
        };
        const long perRow = portrait ? 5 : 6;
        EXPECT_EQ(frame(0).origin, CGPointMake(c.margin, 0));
        EXPECT_EQ(frame(perRow - 1).origin.y, 0);
        EXPECT_EQ(CGRectGetMaxX(frame(perRow - 1)), grid->width() - c.margin);
        // The line spacing equals the margin, so the second line of portrait movies starts at 220
        // + 3 = 223.
        EXPECT_EQ(frame(perRow).origin.y, c.size.height + c.margin);
        // The title area: the music screen's 40 points, the cell's own on the others.
        auto cell = std::dynamic_pointer_cast<UIListCollectionViewCell>(
            screen->collectionViewCellForItemAtIndexPath(*grid, NSIndexPath::indexPathForRow(0, 0)));
        ASSERT_TRUE(cell);
        // Both screens give the title area 40 points. Only the title font size differs.
        EXPECT_EQ(cell->titleContainerView()->height(), 40);
        EXPECT_EQ(cell->titleLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", c.music ? 12 : 14));
        // The window and the navigation controller are dropped, so the next case's show() builds
        // them again in its own orientation.
        window.reset();
        navigation.reset();
    }
}

// A rotation has to close an open popover, lay the grid out again in the new orientation and widen
// or narrow the filter view.
TEST_F(ArtworkListIPadTest, RotationRelaysTheGridAndClosesThePopover) {
    auto screen = show<MoviesListViewController_iPad>();
    auto grid = screen->collectionView();
    screen->genreButtonClicked();
    advance(1);
    auto popover = screen->customPopoverController();
    ASSERT_TRUE(popover->isPopoverVisible());
    // The rotation call reports success, and the test stops if it fails.
    ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationLandscapeLeft));
    advance(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame(),
              CGRectMake(4, 0, 166, 244));
    // The filter view keeps to its side of the wider bar, buttons still from its right edge.
    EXPECT_EQ(screen->filterView()->width(), 730);
    // 730 − 10: genre keeps the same 10-point right inset it has at 475 wide.
    EXPECT_EQ(screen->genreButton()->right(), 720);
    ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationPortrait));
    advance(1);
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->frame(),
              CGRectMake(3, 0, 150, 220));
    EXPECT_EQ(screen->filterView()->width(), 475);
    // Rotating with no popover ever opened dismisses nothing.
    auto other = show<ShowsListViewController_iPad>();
    EXPECT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationLandscapeRight));
    advance(1);
    EXPECT_FALSE(other->customPopoverController());
}

// Turned away and back, the grid places every line's items where it did on
// a fresh start, every line (the last too) in the same columns.
TEST_F(ArtworkListIPadTest, AGridTurnedTwiceLaysEveryLineOutAsAFreshOne) {
    // Each case has a start orientation, a rotation away and one back, and the number of items per
    // line in the start orientation.
    struct Case {
        UIDeviceOrientation start;
        UIInterfaceOrientation away, back;
        long perLine;
    };
    const Case cases[] = {
        {UIDeviceOrientationPortrait, UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait, 5},
        {UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft, 6},
    };
    // Three more titles: the last line in either orientation holds four.
    auto context = MR_defaultContext();
    // Three active movies are added and saved before any screen fetches, so the grid includes
    // them.
    for (std::int64_t id : {91001, 91002, 91003}) {
        auto a = MR_createInContext<ArtworkEntity>(context);
        a->setType(ArtworkTypeMovie);
        a->setRemoteId(id);
        a->setTitle("Extra " + std::to_string(id));
        a->setIsActive(true);
    }
    ASSERT_TRUE(MR_saveToPersistentStoreAndWait(context));
    // 30 is divisible by both 5 and 6, so a count of 4 modulo 30 leaves a last line of four in
    // either orientation. For example, 34 gives 34 mod 5 = 4 and 34 mod 6 = 4.
    ASSERT_EQ(activeCount(ArtworkTypeMovie) % 30, 4u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perLine);
        useIPad(c.start);
        auto screen = show<MoviesListViewController_iPad>();
        auto grid = screen->collectionView();
        auto frames = [&] {
            grid->layoutIfNeeded();
            std::vector<CGRect> out;
            for (long i = 0; i < grid->numberOfItemsInSection(0); ++i)
                out.push_back(grid->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForRow(i, 0))->frame());
            return out;
        };
        const auto fresh = frames();
        // At least one full line plus one more item is needed, so a second line exists to compare.
        ASSERT_GT(fresh.size(), static_cast<std::size_t>(c.perLine + 1));
        // Each rotation is given advance(1) before the next one starts.
        for (auto o : {c.away, c.back}) {
            ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(o));
            advance(1);
        }
        const auto turned = frames();
        EXPECT_EQ(turned, fresh);
        for (std::size_t i = 0; i < turned.size(); ++i)
            EXPECT_EQ(turned[i].origin.x, turned[i % static_cast<std::size_t>(c.perLine)].origin.x) << i;
        window.reset();
        navigation.reset();
    }
}

// The search field sits in the bar's left item. Typing narrows the grid, and showing the screen
// again clears both the field and the filter.
TEST_F(ArtworkListIPadTest, SearchInTheBarNarrowsAndEveryAppearanceResetsIt) {
    auto screen = show<MoviesListViewController_iPad>();
    auto grid = screen->collectionView();
    auto& results = *screen->fetchedResultsController();
    auto field = screen->searchTextField();
    EXPECT_TRUE(field->isDescendantOfView(screen->searchView().get()));
    EXPECT_EQ(field->tintColor(), UIColor::whiteColor());
    ASSERT_TRUE(field->attributedPlaceholder());
    // The placeholder is checked through its attributes, so it has to be an attributed string with
    // a white foreground.
    EXPECT_EQ(field->attributedPlaceholder()->attributes().foregroundColor, UIColor::whiteColor());
    window->tapView(*field);
    EXPECT_TRUE(field->isFirstResponder());
    // The typed text contains an accented capital, and it matches exactly one title.
    type(*field, "ÉCO");
    EXPECT_EQ(titles(*grid, results), std::vector<std::string>{"ÉCOLE de Nuit"});
    // Return gives up the keyboard but keeps the text and the narrowed grid.
    field->pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "ÉCO");
    // Pushing and popping a plain controller without animation makes the list appear again.
    // Afterwards the field is empty and every active movie is back in the grid.
    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(static_cast<std::size_t>(grid->numberOfItemsInSection(0)), activeCount(ArtworkTypeMovie));
}

}  // namespace

// The iPhone sort and filter screen and its value lists.
#include "Controllers/iPhone/Filter/FilterListViewController_iPhone.h"
#include "Controllers/iPhone/Filter/FilterViewController_iPhone.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Views/UIFilterCell_iPhone.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture for the filter screen and the list it pushes. Its helpers read the table through its
// data source and delegate, the way the table itself would, so the tests check what the screen
// would draw.
class FilterScreensIPhoneTest : public ListScreensTest {
protected:
    // The artwork type is set before the screen goes to show(). The result block only counts its
    // calls in results, so a test can tell how many times the screen reported a change.
    std::shared_ptr<FilterViewController_iPhone> showFilter(ArtworkType type) {
        auto filter = std::make_shared<FilterViewController_iPhone>();
        filter->setArtworkType(type);
        filter->setResultBlock([this] { ++results; });
        return show(filter);
    }
    // Asks the data source for the cell instead of reading the visible cells, so rows scrolled out
    // of view still give a cell.
    static std::shared_ptr<UITableViewCell> cell(UITableView& table, long section, long row) {
        return table.dataSource()->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, section));
    }
    // Gives the text of the first UILabel among the header's subviews, or an empty string when the
    // header has none. In the filter header the label comes after the separator line, so the loop
    // has to skip the non-label view.
    static std::string headerText(UITableView& table, long section) {
        auto header = table.delegate()->tableViewViewForHeaderInSection(table, section);
        for (auto& v : header->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(v)) return label->textOrEmpty();
        return {};
    }
    // The rows of section 0 that carry the checkmark.
    static Strings checked(UITableView& table) {
        Strings out;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r) {
            auto c = cell(table, 0, r);
            // A row counts only if its accessory is the checkmark. The list screen keeps its
            // values in section 0 as well, so the same helper serves both screens.
            if (c->accessoryType() == UITableViewCellAccessoryCheckmark) out.push_back(c->textLabel()->textOrEmpty());
        }
        return out;
    }
    // Gives null when the top screen is not a value list, so callers assert on it before use.
    std::shared_ptr<FilterListViewController_iPhone> topList() {
        return std::dynamic_pointer_cast<FilterListViewController_iPhone>(navigation->topViewController());
    }
    // Number of times the result block has run in this test.
    int results = 0;
};

// Each case lists the rows in the order the table gives them. Music has no filter rows, so its
// table is expected to have a single section and the FILTER checks are skipped.
TEST_F(FilterScreensIPhoneTest, RowsAndSectionsByType) {
    struct Case {
        ArtworkType type;
        Strings sortRows, filterRows;
    };
    const std::vector<Case> cases = {
        {ArtworkTypeMovie, {"RATING", "TITLE", "ADDED", "IMDB"}, {"YEAR", "GENRE"}},
        {ArtworkTypeTVShow, {"RATING", "TITLE", "ADDED"}, {"GENRE"}},
        {ArtworkTypeMusic, {"RATING", "TITLE", "ADDED"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto filter = showFilter(c.type);
        auto table = filter->tableView();
        EXPECT_EQ(filter->title(), "Filter");
        // For example, music has an empty filterRows, so one section is expected; movie has two
        // filter rows, so two sections.
        ASSERT_EQ(table->numberOfSections(), c.filterRows.empty() ? 1 : 2);
        EXPECT_EQ(headerText(*table, 0), "SORT BY");
        Strings sorts;
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r)
            sorts.push_back(cell(*table, 0, r)->textLabel()->textOrEmpty());
        EXPECT_EQ(sorts, c.sortRows);
        // With nothing chosen, each type starts with RATING, the first sort row, checked.
        EXPECT_EQ(checked(*table), Strings{"RATING"});
        if (c.filterRows.empty()) continue;
        EXPECT_EQ(headerText(*table, 1), "FILTER");
        Strings kinds;
        for (long r = 0; r < table->numberOfRowsInSection(1); ++r) {
            // The cast fails, and ASSERT_TRUE stops the test, if a filter row is not the custom
            // cell, so the label calls below never run on null.
            auto row = std::dynamic_pointer_cast<UIFilterCell_iPhone>(cell(*table, 1, r));
            ASSERT_TRUE(row);
            kinds.push_back(row->titleLabel()->textOrEmpty());
            EXPECT_EQ(row->filterLabel()->textOrEmpty(), "ALL");
            EXPECT_EQ(row->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
        }
        EXPECT_EQ(kinds, c.filterRows);
    }
}

TEST_F(FilterScreensIPhoneTest, LookOfHeadersFootersAndRows) {
    auto filter = showFilter(ArtworkTypeMovie);
    auto table = filter->tableView();
    auto& delegate = *table->delegate();
    // Headers are 50 points tall and footers 10. The frames below match these heights.
    EXPECT_EQ(delegate.tableViewHeightForHeaderInSection(*table, 0), 50);
    EXPECT_EQ(delegate.tableViewHeightForFooterInSection(*table, 1), 10);
    auto header = delegate.tableViewViewForHeaderInSection(*table, 1);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 50));
    ASSERT_EQ(header->subviews().size(), 2u);
    // The header's first subview is a 1-point line at y 49, so it sits on the last point of the
    // 50-point header.
    EXPECT_EQ(header->subviews()[0]->frame(), CGRectMake(0, 49, 320, 1));
    EXPECT_EQ(header->subviews()[0]->backgroundColor(), UIColor::colorWithHexString("5b4f1e"));
    auto label = std::dynamic_pointer_cast<UILabel>(header->subviews()[1]);
    EXPECT_EQ(label->frame(), CGRectMake(15, 12, 300, 38));
    EXPECT_EQ(label->font(), UIFont::fontWithName("HelveticaNeue-Light", 13));
    auto footer = delegate.tableViewViewForFooterInSection(*table, 0);
    EXPECT_EQ(footer->frame(), CGRectMake(0, 0, 320, 10));
    // The footer's line sits at its top edge, unlike the header's line at its bottom.
    EXPECT_EQ(footer->subviews().at(0)->frame(), CGRectMake(0, 0, 320, 1));

    // Sort rows and filter rows share the same background colour and show no highlight on
    // selection.
    for (auto section : {0L, 1L}) {
        auto row = cell(*table, section, 0);
        EXPECT_EQ(row->backgroundColor(), UIColor::colorWithHexString("282828"));
        EXPECT_EQ(row->selectionStyle(), UITableViewCellSelectionStyleNone);
    }
    auto sort = cell(*table, 0, 0);
    EXPECT_EQ(sort->reuseIdentifier(), "filterReusableIdentifier");
    EXPECT_EQ(sort->tintColor(), UIColor::colorWithHexString("efc000"));
    EXPECT_EQ(sort->textLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 15));
    EXPECT_EQ(sort->textLabel()->textColor(), UIColor::whiteColor());
    auto kind = std::dynamic_pointer_cast<UIFilterCell_iPhone>(cell(*table, 1, 0));
    EXPECT_EQ(kind->filterLabel()->textColor(), UIColor::colorWithHexString("efc000"));
}

// Row 1 of the sort section is TITLE. The screen stores it in title case ("Title") and stays on
// top after the tap. Only the TV show sorting changes; movie and music keep "Rating", so sortings
// are stored per type.
TEST_F(FilterScreensIPhoneTest, SortTapStoresForThatTypeAndStaysOpen) {
    auto filter = showFilter(ArtworkTypeTVShow);
    auto table = filter->tableView();
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(checked(*table), Strings{"TITLE"});
    EXPECT_EQ(filter->selectedSorting(), "Title");
    // One tap gives exactly one report through the result block.
    EXPECT_EQ(results, 1);
    EXPECT_EQ(navigation->topViewController(), filter);
    auto filters = FilterManager::shared();
    EXPECT_EQ(filters->getSortingForArtworkType(ArtworkTypeTVShow), "Title");
    EXPECT_EQ(filters->getSortingForArtworkType(ArtworkTypeMovie), "Rating");
    EXPECT_EQ(filters->getSortingForArtworkType(ArtworkTypeMusic), "Rating");
}

TEST_F(FilterScreensIPhoneTest, YearListPicksAValueAndClosesAfterAMoment) {
    auto filters = FilterManager::shared();
    const Strings years = filters->yearsList();
    ASSERT_GT(years.size(), 20u);
    ASSERT_EQ(years.front(), "All");
    // The middle of the list, for instance row 15 of 30 values. It lies far enough down that the
    // list has to scroll to show it.
    const long storedRow = static_cast<long>(years.size()) / 2;
    const std::string stored = years[static_cast<std::size_t>(storedRow)];
    // The value is stored before the screen opens, so the list must read it when it appears.
    filters->updateYearFilter(stored, ArtworkTypeMovie);
    auto filter = showFilter(ArtworkTypeMovie);
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    // One second on lets the push of the list finish before it is read.
    advance(1);
    auto list = topList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Year");
    EXPECT_EQ(list->filterType(), "Year");
    EXPECT_EQ(list->dataSource(), years);
    auto table = list->tableView();
    EXPECT_EQ(checked(*table), Strings{stored});
    // Far down the list: scrolled to bring it to the middle.
    EXPECT_GT(table->contentOffset().y, 0);
    auto rect = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(storedRow, 0));
    // Within one point, the row's centre, measured from the top of the visible area, equals half
    // the table's height, so the stored row sits in the middle.
    EXPECT_NEAR(CGRectGetMidY(rect) - table->contentOffset().y, table->bounds().size.height / 2, 1);
    EXPECT_EQ(cell(*table, 0, 0)->reuseIdentifier(), "filterListReusableIdentifier");

    // Row 2 is stored and checked at once, and reported once. Closing the list comes later, on a
    // delay.
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(checked(*table), Strings{years[2]});
    EXPECT_EQ(filters->getYearFilterForArtworkType(ArtworkTypeMovie), years[2]);
    EXPECT_EQ(results, 1);
    // At 0.29 s the list is still on top. By 0.31 s the pop has begun, and the second after that
    // lets it finish, so the delay falls between the two.
    advance(0.29);
    EXPECT_EQ(navigation->topViewController(), list);
    advance(0.02);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), filter);
    // Back on the filter screen, the year row shows the value just chosen.
    auto yearRow = std::dynamic_pointer_cast<UIFilterCell_iPhone>(cell(*filter->tableView(), 1, 0));
    EXPECT_EQ(yearRow->filterLabel()->textOrEmpty(), years[2]);
}

TEST_F(FilterScreensIPhoneTest, GenreRowsStoreTheGenreOfTheirType) {
    auto filter = showFilter(ArtworkTypeTVShow);
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    advance(1);
    auto list = topList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Genre");
    EXPECT_EQ(list->dataSource(), FilterManager::shared()->genresList());
    // With nothing stored, the first row is checked and the list does not scroll, because that row
    // is already at the top.
    EXPECT_EQ(checked(*list->tableView()), Strings{"ALL"});
    EXPECT_EQ(list->tableView()->contentOffset().y, 0);
    // Row 1 is the first real genre after the "all" row.
    const auto genre = list->dataSource().at(1);
    list->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // Only the TV show genre changes. The movie genre and the TV show year keep their "All"
    // default.
    EXPECT_EQ(FilterManager::shared()->getGenreFilterForArtworkType(ArtworkTypeTVShow), genre);
    EXPECT_EQ(FilterManager::shared()->getGenreFilterForArtworkType(ArtworkTypeMovie), "All");
    EXPECT_EQ(FilterManager::shared()->getYearFilterForArtworkType(ArtworkTypeTVShow), "All");
}

TEST_F(FilterScreensIPhoneTest, StoredValueMissingFromTheListIsKeptUntilAnotherIsChosen) {
    auto filters = FilterManager::shared();
    // 1812 is not one of the listed years.
    filters->updateYearFilter("1812", ArtworkTypeMovie);
    auto filter = showFilter(ArtworkTypeMovie);
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    advance(1);
    auto list = topList();
    ASSERT_TRUE(list);
    // No row matches the stored value, so nothing is checked and there is no row to scroll to.
    EXPECT_TRUE(checked(*list->tableView()).empty());
    EXPECT_EQ(list->tableView()->contentOffset().y, 0);
    // Back without a tap: nothing stored, nothing reported.
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(filters->getYearFilterForArtworkType(ArtworkTypeMovie), "1812");
    EXPECT_EQ(results, 0);
    // The list that went away before its delayed close leaves the stack alone.
    filter->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    advance(1);
    list = topList();
    // Row 0 is the "All" year. Tapping it stores the value at once and starts the delayed close.
    list->tableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(filters->getYearFilterForArtworkType(ArtworkTypeMovie), "All");
    // The list is popped by hand and the test drops its own pointer before the delay ends. The
    // second after that must leave the filter screen on top.
    navigation->popViewControllerAnimated(false);
    list.reset();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), filter);
}

}  // namespace

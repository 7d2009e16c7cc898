// The contents of the iPad sort, year and genre popovers.
#include "Controllers/iPad/PopoverContentVCs/GenrePopoverContentVC.h"
#include "Controllers/iPad/PopoverContentVCs/SortPopoverContentVC.h"
#include "Controllers/iPad/PopoverContentVCs/YearPopoverContentVC.h"
#include "Plovix/Views/KitTest.h"

namespace {

using Strings = std::vector<std::string>;

// Implements all three popover delegate interfaces and logs each call as its kind followed by the
// value. One list then shows which popover reported what, and in what order.
class Recorder : public GenrePopoverDelegate, public YearPopoverDelegate, public SortPopoverDelegate {
public:
    void didSelectedGenreFilter(const std::string& v) override { seen.push_back("genre " + v); }
    void didSelectedYearFilter(const std::string& v) override { seen.push_back("year " + v); }
    void didSelectedSortFilter(const std::string& v) override { seen.push_back("sort " + v); }
    Strings seen;
};

// A delegate that leaves the protocol's method out.
class Silent : public GenrePopoverDelegate {};

// Returns "All" followed by "Genre 1" to "Genre 40", 41 entries in all. "Genre n" therefore sits
// at row n, and the list is long enough to scroll.
Strings manyGenres() {
    Strings list{"All"};
    for (int i = 1; i <= 40; ++i) list.push_back("Genre " + std::to_string(i));
    return list;
}

class FilterPopoverContentTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        useDevice(UIDeviceSettings::iPad());
        makeWindow();
    }
    // Asks the data source for a cell at every row, not just the visible ones, so rows scrolled
    // out of view still count. Returns the label texts of the rows that carry a checkmark, in row
    // order.
    static Strings checked(UITableView& table) {
        Strings out;
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r) {
            auto c = table.dataSource()->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, 0));
            if (c->accessoryType() == UITableViewCellAccessoryCheckmark) out.push_back(c->textLabel()->textOrEmpty());
        }
        return out;
    }
    // Shown as the list screen shows it: in a popover under a button.
    std::shared_ptr<ZQPopoverController> present(const std::shared_ptr<UIViewController>& content) {
        auto popover = std::make_shared<ZQPopoverController>(content);
        popover->presentPopoverFromRect(CGRectMake(300, 33, 320, 30), root->view(), UIPopoverArrowDirectionUp, true);
        return popover;
    }
};

// Each case pairs a content kind with the size its content asks for, which the popover adopts, and
// with how many times the scroll indicators flash one time step after presenting. Genre and year
// flash once; sort never flashes.
TEST_F(FilterPopoverContentTest, EachKindHasItsSizeAndFlashesOrNotWhenShown) {
    struct Case {
        std::shared_ptr<FilterPopoverContentVC> content;
        CGSize size;
        int flashes;
    };
    const std::vector<Case> cases = {
        {std::make_shared<GenrePopoverContentVC>(manyGenres(), "Genre 30"), {200, 240}, 1},
        {std::make_shared<YearPopoverContentVC>(Strings{"All", "2014", "2013"}, "2013"), {140, 170}, 1},
        {std::make_shared<SortPopoverContentVC>(Strings{"Rating", "Title", "Added"}, "Rating"), {140, 140}, 0},
    };
    for (const auto& c : cases) {
        auto popover = present(c.content);
        EXPECT_EQ(c.content->preferredContentSize(), c.size);
        EXPECT_EQ(popover->popoverContentSize(), c.size);
        auto table = c.content->contentTableView();
        // A count of zero just after presenting shows that the flash waits for time to pass. It
        // does not happen during presentation itself.
        EXPECT_EQ(table->flashCount(), 0);
        advance(1);
        EXPECT_EQ(table->flashCount(), c.flashes);
        EXPECT_TRUE(c.content->shouldAutorotate());
        EXPECT_EQ(c.content->supportedInterfaceOrientations(), unsigned(UIInterfaceOrientationMaskAll));
        // Each case is dismissed before the next is presented, so the popovers do not stack under
        // the same root view.
        popover->dismissPopoverAnimated(false);
    }
}

TEST_F(FilterPopoverContentTest, RowsAreUpperCasedWithAGreyCheckmarkOnTheCurrentValue) {
    auto content = std::make_shared<GenrePopoverContentVC>(Strings{"All", "Action", "Comédie"}, "Comédie");
    // Building the view without presenting is enough to get a table whose data source and delegate
    // can be queried directly.
    content->loadViewIfNeeded();
    auto table = content->contentTableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    Strings texts;
    for (long r = 0; r < 3; ++r) {
        auto ip = NSIndexPath::indexPathForRow(r, 0);
        // Each row is 31 points high. A popover capped at 175 points, as some other popovers in
        // this document are, would hold about five and a half rows.
        EXPECT_EQ(table->delegate()->tableViewHeightForRowAtIndexPath(*table, ip), 31);
        auto cell = table->dataSource()->tableViewCellForRowAtIndexPath(*table, ip);
        texts.push_back(cell->textLabel()->textOrEmpty());
        EXPECT_EQ(cell->tintColor(), UIColor::colorWithHexString("6d6d6d"));
        EXPECT_EQ(cell->textLabel()->font(), UIFont::fontWithName("HelveticaNeue-Light", 15));
        EXPECT_EQ(cell->textLabel()->textColor(), UIColor::whiteColor());
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    }
    // The labels are upper-cased, including the accented É. The checkmark and genreDataSet below
    // still match on the original-case values.
    EXPECT_EQ(texts, (Strings{"ALL", "ACTION", "COMÉDIE"}));
    EXPECT_EQ(checked(*table), Strings{"COMÉDIE"});
    EXPECT_EQ(content->genreDataSet(), (Strings{"All", "Action", "Comédie"}));
}

// "Genre 20" is at row 20 because "All" takes row 0. Once presented, the middle of that row should
// sit within one point of the table's vertical centre.
TEST_F(FilterPopoverContentTest, OpensWithTheCurrentValueInTheMiddleOrAtTheTop) {
    auto far = std::make_shared<GenrePopoverContentVC>(manyGenres(), "Genre 20");
    present(far);
    auto table = far->contentTableView();
    CGRect row = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(20, 0));
    EXPECT_NEAR(CGRectGetMidY(row) - table->contentOffset().y, table->bounds().size.height / 2, 1);

    // "1999" is not in the list, so no row is checked and the table stays scrolled to the top.
    auto missing = std::make_shared<YearPopoverContentVC>(Strings{"All", "2014", "2013"}, "1999");
    present(missing);
    EXPECT_TRUE(checked(*missing->contentTableView()).empty());
    EXPECT_EQ(missing->contentTableView()->contentOffset().y, 0);
}

TEST_F(FilterPopoverContentTest, TapMovesTheCheckmarkAndTellsTheDelegateOnly) {
    auto recorder = std::make_shared<Recorder>();
    auto sort = std::make_shared<SortPopoverContentVC>(Strings{"Rating", "Title", "Added"}, "Rating");
    sort->setDelegate(recorder);
    auto years = std::make_shared<YearPopoverContentVC>(Strings{"All", "2014"}, "All");
    years->setDelegate(recorder);
    auto popover = present(sort);
    advance(1);
    // Tapping row 2 moves the checkmark to "ADDED", while currentSelection keeps the original
    // case, "Added".
    sort->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    EXPECT_EQ(checked(*sort->contentTableView()), Strings{"ADDED"});
    EXPECT_EQ(sort->currentSelection(), "Added");
    // It never closes itself.
    advance(1);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The year content is never presented. Loading its view is enough for a tap to reach the
    // delegate.
    years->loadViewIfNeeded();
    years->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // Exactly two calls arrive, in tap order, each carrying the original-case value and not the
    // upper-cased label.
    EXPECT_EQ(recorder->seen, (Strings{"sort Added", "year 2014"}));

    // No delegate, or one without the method: the checkmark moves all the same.
    for (auto delegate :
         {std::shared_ptr<GenrePopoverDelegate>(), std::shared_ptr<GenrePopoverDelegate>(std::make_shared<Silent>())}) {
        auto genres = std::make_shared<GenrePopoverContentVC>(Strings{"All", "Drama"}, "All");
        // The first pass sets an empty pointer and the second sets a Silent. Silent can be created
        // only because GenrePopoverDelegate declares no pure virtual method, so the tap lands in
        // the base's own definition.
        genres->setDelegate(delegate);
        genres->loadViewIfNeeded();
        genres->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
        EXPECT_EQ(checked(*genres->contentTableView()), Strings{"DRAMA"});
    }
}

}  // namespace

/*
 * Tests UITableView and UICollectionView with flow layouts. It covers row and item geometry from
 * running sums of heights and sizes, which rows or items get views at a scroll position, cell
 * reuse, batch updates and their count checks, taps and selection, offset clamping after reloads,
 * and flow layout searches in a rect. The small data sources count what they are asked, so the
 * tests can show that scrolling reuses cells and does not ask again for heights or sizes. Each
 * fixture sets its data source and delegate before the first reload or layout.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITableView.h"
#include "UIKitTest.h"

namespace {
// made counts cells this source had to create, and configured counts every cell it filled. Reuse
// shows as configured rising while made stays put.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::string> rows;
    int made = 0, configured = 0;
    std::vector<NSIndexPath> selected;
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(rows.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override {
        // Dequeuing without an index path gives no cell when none is waiting, so a new one is
        // built.
        auto cell = tv.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
            ++made;
        }
        ++configured;
        cell->textLabel()->setText(rows[static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        // Row 0 is 60 tall and the rest are 40; the geometry numbers in the tests follow from
        // this.
        return ip.row == 0 ? 60.0 : 40.0;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override { selected.push_back(ip); }
};
}  // namespace

class UITableViewTest : public UIKitTest {
protected:
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    // Twenty rows, 820 points in all.
    void SetUp() override {
        UIKitTest::SetUp();
        for (int i = 0; i < 20; ++i) rows->rows.push_back("row " + std::to_string(i));
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }
    // Works only for a row on screen, since cellForRowAtIndexPath gives null for the others.
    std::string textAt(long row) { return table->cellForRowAtIndexPath({0, row})->textLabel()->textOrEmpty(); }
};

TEST_F(UITableViewTest, ShowsOnlyTheVisibleRowsAndReusesCells) {
    // 60 + 40 x 19 = 820 points of content; 200 visible: rows 0...4.
    EXPECT_EQ(table->contentSize().height, 820);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
    // Row 2 starts after 60 + 40 = 100.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), CGRectMake(0, 100, 320, 40));
    EXPECT_EQ(textAt(4), "row 4");
    int madeBefore = rows->made;
    // Row r > 0 starts at 60 + 40 x (r - 1), so 420 is the top of row 10 and the 200 visible
    // points end with row 14.
    table->setContentOffset({0, 420});  // rows 10...14
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (NSIndexPath{0, 10}));
    EXPECT_EQ(rows->made, madeBefore);  // the scrolled-out cells came back
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // Points are in content coordinates: 425 lands in row 10 at 420...460, and 900 lies past the
    // 820 points of content.
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 425}), (NSIndexPath{0, 10}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({5, 900}));
}

// A reload that leaves less content than the offset shows pulls the offset
// back to the end of the new content, so the rows left are on screen.
TEST_F(UITableViewTest, AReloadThatShortensTheContentClampsTheOffset) {
    table->setContentOffset({0, 600});  // the last rows of 820 points
    table->layoutIfNeeded();
    rows->rows.resize(6);  // 60 + 40 x 5 = 260 points
    table->reloadData();
    // The largest offset is now 260 - 200 = 60. That puts row 1 (60...100) at the top and row 5
    // (220...260) at the bottom.
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 60));
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (NSIndexPath{0, 1}));
    EXPECT_EQ(textAt(5), "row 5");
    // Shorter than the table: back to the top inset.
    table->setContentInset({10, 0, 0, 0});
    rows->rows.resize(2);
    table->reloadData();
    // Two rows take 100 points, less than the table's 200, so the offset goes to minus the top
    // inset.
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, -10));
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 2u);
    // An offset pulled above the top is not the reload's to change.
    table->setContentOffset({0, -50});
    table->reloadData();
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, -50));
    // Nor is the content a drag holds, until the finger lets go.
    auto window = makeWindow();
    window->addSubview(table);
    ASSERT_TRUE(table->panGestureRecognizer());
    table->setContentInset({});
    rows->rows.assign(20, "row");
    table->reloadData();
    table->setContentOffset({0, 500});
    table->panGestureRecognizer()->setState(UIGestureRecognizerStateBegan);
    rows->rows.resize(1);
    table->reloadData();
    // While the pan has begun, the offset stays at 500 even though one row leaves no room to
    // scroll. Ending the pan then applies the clamp.
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 500));
    table->panGestureRecognizer()->setState(UIGestureRecognizerStateEnded);
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 0));
}

TEST_F(UITableViewTest, BatchUpdatesKeepTheCellsOfUnchangedRows) {
    auto cell0 = table->cellForRowAtIndexPath({0, 0});
    auto cell1 = table->cellForRowAtIndexPath({0, 1});
    int configured = rows->configured;
    rows->rows.insert(rows->rows.begin(), "new");
    table->beginUpdates();
    // The data source changes first, then the matching insert runs inside an update block.
    table->insertRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimationTop);
    table->endUpdates();
    EXPECT_EQ(table->lastRowAnimation(), UITableViewRowAnimationTop);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), cell0);  // moved, not configured again
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), cell1);
    EXPECT_EQ(textAt(0), "new");
    // Only the inserted row reached the data source.
    EXPECT_EQ(rows->configured, configured + 1);
    rows->rows.pop_back();
    rows->rows.erase(rows->rows.begin());
    // After the insert, the old last row sits at index 20. A lone delete call runs as its own
    // update and matches both removals made to the data.
    table->deleteRowsAtIndexPaths({{0, 0}, {0, 20}}, UITableViewRowAnimationFade);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), cell0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 19);
}

TEST_F(UITableViewTest, AnUpdateThatDoesNotAddUpIsLoggedAndReloaded) {
    rows->rows.push_back("extra");
    rows->rows.push_back("another");
    // 22 rows against 20 plus the one announced fails the count check. The table logs it and falls
    // back to a full reload, so it still shows 22.
    table->insertRowsAtIndexPaths({{0, 20}}, UITableViewRowAnimationFade);  // two were added, one announced
    EXPECT_TRUE(log.contains("Invalid update"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 22);
    // An insert into a missing section changes nothing.
    table->insertRowsAtIndexPaths({{5, 0}}, UITableViewRowAnimationFade);  // no such section
    EXPECT_EQ(table->numberOfRowsInSection(0), 22);
}

TEST_F(UITableViewTest, TapSelectsThroughTheDelegate) {
    auto window = makeWindow();
    window->addSubview(table);
    window->tap({50, 70});  // row 1 lies at 60...100
    EXPECT_EQ(rows->selected, std::vector<NSIndexPath>{(NSIndexPath{0, 1})});
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    table->deselectRowAtIndexPath({0, 1}, true);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_FALSE(table->indexPathForSelectedRow());
    table->setAllowsSelection(false);
    // With selection off, a tap on row 2 does not reach the delegate.
    table->tapRowAtIndexPath({0, 2});
    EXPECT_EQ(rows->selected.size(), 1u);
    // A drag is no tap.
    table->setAllowsSelection(true);
    // Dragging up by 90 points scrolls instead of selecting.
    window->drag({50, 150}, {50, 60});
    EXPECT_EQ(rows->selected.size(), 1u);
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(UITableViewTest, RegisteredClassesAreMadeByTheTable) {
    class Custom : public UITableViewCell {
    public:
        using UITableViewCell::UITableViewCell;
    };
    // After registerClass, dequeue with an index path builds a Custom; an unregistered identifier
    // gives null.
    table->registerClass<Custom>("Custom");
    auto c = table->dequeueReusableCellWithIdentifier("Custom", {0, 0});
    ASSERT_TRUE(std::dynamic_pointer_cast<Custom>(c));
    EXPECT_EQ(c->reuseIdentifier(), std::optional<std::string>("Custom"));
    EXPECT_FALSE(table->dequeueReusableCellWithIdentifier("Unknown", {0, 0}));
}

namespace {
// Sizes are keyed by row alone, so one entry applies in every section. made counts every cell
// request, not only new cells.
class Items : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    std::vector<long> counts{5, 3};
    int made = 0;
    std::vector<NSIndexPath> selected;
    std::map<long, CGSize> sizes;
    // Each element's frame as the data source got it, to fill it.
    std::vector<std::pair<NSIndexPath, CGRect>> cellsGiven, headersGiven;
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(counts.size()); }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return counts[static_cast<std::size_t>(s)];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        ++made;
        auto cell = cv.dequeueReusableCellWithReuseIdentifier("Cell", ip);
        // The frame recorded is the one the cell has when it is dequeued, before the data source
        // returns it.
        if (cell) cellsGiven.emplace_back(ip, cell->frame());
        return cell;
    }
    std::shared_ptr<UICollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        UICollectionView& cv, const std::string& kind, const NSIndexPath& ip) override {
        auto view = cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", ip);
        if (view) headersGiven.emplace_back(ip, view->frame());
        return view;
    }
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& ip) override {
        selected.push_back(ip);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath& ip) override {
        auto it = sizes.find(ip.row);
        // With no entry, the layout's own item size applies.
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
};
}  // namespace

class UICollectionViewTest : public UIKitTest {
protected:
    std::shared_ptr<UICollectionViewFlowLayout> layout = std::make_shared<UICollectionViewFlowLayout>();
    std::shared_ptr<UICollectionView> cv;
    std::shared_ptr<Items> items = std::make_shared<Items>();
    void SetUp() override {
        UIKitTest::SetUp();
        // Items are 100 x 50, with 10 between items, 5 between lines, insets of 10 and 30-tall
        // headers, in a 340 x 300 view. The geometry tests below work from these numbers.
        layout->setItemSize({100, 50});
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(5);
        layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
        layout->setHeaderReferenceSize({0, 30});
        cv = std::make_shared<UICollectionView>(CGRectMake(0, 0, 340, 300), layout);
        cv->registerClass<UICollectionViewCell>("Cell");
        cv->registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionHeader,
                                                                              "Header");
        cv->setDataSource(items);
        cv->setDelegate(items);
        cv->layoutIfNeeded();
    }
    CGRect frameOf(long s, long i) { return cv->layoutAttributesForItemAtIndexPath({s, i})->frame(); }
};

TEST_F(UICollectionViewTest, FlowLayoutPlacesItemsInLines) {
    // Width 340 less 2 x 10 of insets: three items of 100 fit (with 10 between).
    // Section 0: header 0...30, inset 10, line 1 at 40, line 2 at 95.
    EXPECT_EQ(cv->layoutAttributesForSupplementaryElementOfKind(UICollectionElementKindSectionHeader, {0, 0})->frame(),
              CGRectMake(0, 0, 340, 30));
    EXPECT_EQ(frameOf(0, 0), CGRectMake(10, 40, 100, 50));
    EXPECT_EQ(frameOf(0, 1), CGRectMake(120, 40, 100, 50));
    EXPECT_EQ(frameOf(0, 2), CGRectMake(230, 40, 100, 50));
    EXPECT_EQ(frameOf(0, 3), CGRectMake(10, 95, 100, 50));  // the last line keeps the minimum spacing
    EXPECT_EQ(frameOf(0, 4), CGRectMake(120, 95, 100, 50));
    // Section 1 starts after the bottom inset: 145 + 10, header 30, inset 10.
    EXPECT_EQ(frameOf(1, 0), CGRectMake(10, 195, 100, 50));
    // The content ends at section 1's single line, 195 + 50, plus the bottom inset of 10: 255.
    EXPECT_EQ(cv->contentSize(), CGSizeMake(340, 255));
    // Items of different heights are centred on their line.
    items->sizes[1] = {100, 70};
    layout->invalidateLayout();
    cv->layoutIfNeeded();
    EXPECT_EQ(frameOf(0, 0).origin.y, 50);
    EXPECT_EQ(frameOf(0, 1).origin.y, 40);
    EXPECT_EQ(frameOf(0, 3).origin.y, 115);
    // Full lines spread their items over the width.
    layout->setItemSize({90, 50});
    items->sizes.clear();
    cv->layoutIfNeeded();
    // Three items of 90 leave 320 - 270 = 50, split into two gaps of 25, giving x 10, 125 and 240.
    EXPECT_EQ(frameOf(0, 0).origin.x, 10);
    EXPECT_EQ(frameOf(0, 2).origin.x, 240);
    EXPECT_EQ(frameOf(0, 1).origin.x, 125);
}

TEST_F(UICollectionViewTest, HorizontalFlowFillsColumns) {
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    layout->setHeaderReferenceSize({20, 0});
    layout->setSectionInset(UIEdgeInsetsZero);
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    cv->setFrame(CGRectMake(0, 0, 300, 120));  // two items of 50 per column
    cv->layoutIfNeeded();
    // The 20-wide header comes first along x. The second item is pushed to the end of the column,
    // at 120 - 50 = 70.
    EXPECT_EQ(frameOf(0, 0), CGRectMake(20, 0, 100, 50));
    EXPECT_EQ(frameOf(0, 1), CGRectMake(20, 70, 100, 50));  // spread over the height
    EXPECT_EQ(frameOf(0, 2), CGRectMake(120, 0, 100, 50));
    EXPECT_EQ(cv->contentSize().height, 120);
}

TEST_F(UICollectionViewTest, ShowsTheVisibleElementsAndReusesCells) {
    // All 8 items fit, since the content is 255 points and the view 300.
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 8u);
    EXPECT_TRUE(cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, {1, 0}));
    cv->setFrame(CGRectMake(0, 0, 340, 60));
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 3u);
    int made = items->made;
    // At offset 190 the view covers 190...250. That holds section 1's line at 195...245, while
    // section 0's lines end at 145.
    cv->setContentOffset({0, 190});
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (NSIndexPath{1, 0}));
    // Each newly visible item asks the data source once.
    EXPECT_EQ(items->made, made + 3);
    EXPECT_FALSE(cv->dequeueReusableCellWithReuseIdentifier("Nope", {0, 0}));
    EXPECT_TRUE(log.contains("never registered"));
}

// A search that leaves fewer items than the grid had scrolled past shows
// them: the offset follows the shorter content, as after a reload in UIKit.
TEST_F(UICollectionViewTest, AReloadThatShortensTheContentClampsTheOffset) {
    items->counts = {30};  // ten lines of 50 + 5: 10 + 10 x 50 + 9 x 5 + 10 + 30 = 595
    cv->reloadData();
    cv->layoutIfNeeded();
    cv->setContentOffset({0, 295});
    cv->layoutIfNeeded();
    items->counts = {4};  // two lines: 30 + 10 + 105 + 10 = 155, less than the grid's 300
    cv->reloadData();
    cv->layoutIfNeeded();
    // Content of 155 in a 300-point view leaves a largest offset of 0.
    EXPECT_EQ(cv->contentOffset(), CGPointMake(0, 0));
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 4u);
    // Content still longer than the grid: the offset stops at its end.
    items->counts = {30};
    cv->reloadData();
    cv->layoutIfNeeded();
    cv->setContentOffset({0, 295});
    items->counts = {18};  // six lines: 30 + 10 + 6 x 50 + 5 x 5 + 10 = 375
    cv->reloadData();
    cv->layoutIfNeeded();
    // 375 - 300 = 75 is the largest offset, and the last item stays visible.
    EXPECT_EQ(cv->contentOffset(), CGPointMake(0, 75));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 17}));
}

TEST_F(UICollectionViewTest, BatchUpdatesMoveCellsAndSelectionWorks) {
    auto first = cv->cellForItemAtIndexPath({0, 0});
    items->counts[0] = 6;
    bool completed = false;
    // The completion runs only once time moves on, and then with true.
    cv->performBatchUpdates([&] { cv->insertItemsAtIndexPaths({{0, 0}}); }, [&](bool f) { completed = f; });
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 1}), first);
    EXPECT_EQ(cv->numberOfItemsInSection(0), 6);
    advance(1);
    EXPECT_TRUE(completed);
    items->counts[0] = 1;
    // Six items down to one, with only one delete announced, fails the count check. The view logs
    // it and reloads, showing 1.
    cv->deleteItemsAtIndexPaths({{0, 0}});  // five removed, one announced
    EXPECT_TRUE(log.contains("Invalid update"));
    EXPECT_EQ(cv->numberOfItemsInSection(0), 1);

    auto window = makeWindow();
    window->addSubview(cv);
    cv->layoutIfNeeded();
    // (20, 50) hits item 0, which covers 10...110 by 40...90.
    window->tap({20, 50});
    EXPECT_EQ(items->selected, std::vector<NSIndexPath>{(NSIndexPath{0, 0})});
    EXPECT_EQ(cv->indexPathsForSelectedItems(), std::vector<NSIndexPath>{(NSIndexPath{0, 0})});
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 0})->isSelected());
    // Tapping another item replaces the selection.
    cv->tapItemAtIndexPath({1, 2});
    EXPECT_EQ(cv->indexPathsForSelectedItems(), std::vector<NSIndexPath>{(NSIndexPath{1, 2})});
    // Section 0 now ends at 90 + 10 = 100, and section 1's header fills 100...130, so no item lies
    // at that point.
    EXPECT_EQ(cv->indexPathForItemAtPoint({130, 100 + 0}), std::nullopt);
}

// What the data source fills it sized for: a reused cell comes at its new
// item's frame, not at the one it was shown in before.
TEST_F(UICollectionViewTest, ReusedAndNewCellsComeAtTheFrameOfTheirItem) {
    items->counts = {40, 40};
    // Every third row is 210 x 80, wider than half a line, so the lines hold items of mixed sizes.
    for (long row = 0; row < 40; ++row) items->sizes[row] = row % 3 ? CGSizeMake(100, 50) : CGSizeMake(210, 80);
    cv->setFrame(CGRectMake(0, 0, 340, 120));
    cv->reloadData();
    items->cellsGiven.clear();
    items->headersGiven.clear();
    cv->layoutIfNeeded();
    // Scrolls in uneven 37-point steps, clamped on the last one, so cells get reused across items
    // with different frames.
    while (cv->contentOffset().y < cv->maximumContentOffset().y) {
        cv->setContentOffset({0, std::min(cv->contentOffset().y + 37, cv->maximumContentOffset().y)});
        cv->layoutIfNeeded();
    }
    ASSERT_GE(items->cellsGiven.size(), 80u);  // every item, in the few cells a screen needs
    for (const auto& [ip, frame] : items->cellsGiven) EXPECT_EQ(frame, frameOf(ip.section, ip.row)) << ip.description();
    ASSERT_GE(items->headersGiven.size(), 2u);
    for (const auto& [ip, frame] : items->headersGiven)
        EXPECT_EQ(frame,
                  cv->layoutAttributesForSupplementaryElementOfKind(UICollectionElementKindSectionHeader, ip)->frame())
            << ip.description();
}

namespace {
// A grid whose item size, insets and line spacing follow an orientation, as a
// tablet's catalogue does; interitem spacing 3 from the layout.
class TurningGrid : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    bool portrait = true;
    long count = 18;
    // The margin serves as both the side inset and the line spacing.
    CGFloat margin() const { return portrait ? 3 : 4; }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return count; }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("Cell", ip);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath&) override {
        return portrait ? CGSizeMake(150, 220) : CGSizeMake(166, 244);
    }
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&, UICollectionViewLayout&,
                                                                           long) override {
        return UIEdgeInsets{0, margin(), 0, margin()};
    }
    std::optional<CGFloat> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(UICollectionView&,
                                                                                   UICollectionViewLayout&,
                                                                                   long) override {
        return margin();
    }
};

// The same screen in each orientation.
CGRect gridFrame(bool portrait) { return portrait ? CGRectMake(0, 0, 768, 960) : CGRectMake(0, 0, 1024, 704); }

// Builds a view fresh in the grid's current orientation, to compare against a turned one.
std::shared_ptr<UICollectionView> turningGridView(const std::shared_ptr<TurningGrid>& grid) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(3);
    auto cv = std::make_shared<UICollectionView>(gridFrame(grid->portrait), layout);
    cv->registerClass<UICollectionViewCell>("Cell");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->layoutIfNeeded();
    return cv;
}

std::vector<CGRect> itemFrames(UICollectionView& cv) {
    std::vector<CGRect> out;
    for (long i = 0; i < cv.numberOfItemsInSection(0); ++i)
        out.push_back(cv.layoutAttributesForItemAtIndexPath({0, i})->frame());
    return out;
}
}  // namespace

class FlowLayoutTurnTest : public UIKitTest {};

// Every line of a grid of equal items stands in the same columns, the last
// one too (full or not), and a grid turned to and fro lays out each line as
// a fresh grid in its orientation does.
TEST_F(FlowLayoutTurnTest, GridLinesStandInTheirColumnsAfterAnyNumberOfTurns) {
    // Mixes full and partial last lines: 18 and 20 fill some lines, while 4 and 1 fill none.
    for (long count : {18L, 20L, 4L, 1L}) {
        auto grid = std::make_shared<TurningGrid>();
        grid->count = count;
        grid->portrait = false;
        auto cv = turningGridView(grid);
        for (int turn = 1; turn <= 4; ++turn) {
            grid->portrait = !grid->portrait;
            cv->reloadData();  // the screen's reload before a turn
            cv->setFrame(gridFrame(grid->portrait));
            cv->layoutIfNeeded();
            const auto frames = itemFrames(*cv);
            // The copy keeps the grid's orientation and count.
            auto fresh = std::make_shared<TurningGrid>(*grid);
            EXPECT_EQ(frames, itemFrames(*turningGridView(fresh))) << count << " items, turn " << turn;
            const std::size_t perLine = grid->portrait ? 5 : 6;
            const CGFloat spacing = grid->portrait ? 3 : 4;  // (768 - 6 - 5 x 150) / 4, (1024 - 8 - 6 x 166) / 5
            for (std::size_t i = 0; i < frames.size(); ++i) {
                // An item's x depends only on i modulo the items per line and on the full-line
                // spacing, even when no line is full.
                EXPECT_EQ(frames[i].origin.x,
                          grid->margin() + static_cast<CGFloat>(i % perLine) * (frames[0].size.width + spacing))
                    << count << " items, turn " << turn << ", item " << i;
                // There is no top inset, so line k sits at k times the item height plus the line
                // spacing.
                EXPECT_EQ(frames[i].origin.y, static_cast<CGFloat>(i / perLine) * (frames[0].size.height + spacing));
            }
        }
    }
}

namespace {
// A layout subclass that lifts headers above the items, as a sticky layout does.
class LiftingLayout : public UICollectionViewFlowLayout {
public:
    // Changes the copies the base class returns. Headers get zIndex 1024 and are held at the top
    // of the visible area once scrolled past.
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) const override {
        auto all = UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
        for (auto& a : all)
            if (a->representedElementKind() == std::string(UICollectionElementKindSectionHeader)) {
                a->setZIndex(1024);
                CGRect f = a->frame();
                f.origin.y = std::max(f.origin.y, collectionView()->contentOffset().y);
                a->setFrame(f);
            }
        return all;
    }
    // Invalidating on every bounds change reapplies the lift as the offset moves.
    bool shouldInvalidateLayoutForBoundsChange(CGRect) const override { return true; }
};
}  // namespace

TEST_F(UICollectionViewTest, LayoutSubclassesChangeTheAttributesTheyAnswer) {
    auto lifting = std::make_shared<LiftingLayout>();
    lifting->setItemSize({100, 50});
    lifting->setHeaderReferenceSize({0, 30});
    cv->setCollectionViewLayout(lifting);
    cv->setFrame(CGRectMake(0, 0, 340, 100));  // shorter than the content, which may scroll
    cv->setContentOffset({0, 20});
    cv->layoutIfNeeded();
    auto header = cv->supplementaryViewForElementKind(UICollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(header);
    // The header, laid out at 0, is lifted to the offset of 20.
    EXPECT_EQ(header->frame().origin.y, 20);
    // The zIndex reaches the view as its layer's zPosition.
    EXPECT_EQ(header->layer()->zPosition(), 1024);
    // Drawn above the items.
    auto& subs = cv->subviews();
    // Position in subviews; later entries are drawn on top.
    auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    EXPECT_GT(at(header), at(cv->cellForItemAtIndexPath({0, 0})));
    // The layout's own answers are not changed by what a subclass did to its copies.
    EXPECT_EQ(lifting->layoutAttributesForSupplementaryViewOfKind(UICollectionElementKindSectionHeader, {0, 0})
                  ->frame()
                  .origin.y,
              0);
}

namespace {
// Sections of rows with varied heights, headers, footers and empty rows, and
// a count of the questions asked.
class Sections : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<long> counts;
    // heightQuestions counts height calls and cellsAsked counts cell calls.
    long heightQuestions = 0, cellsAsked = 0;
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(counts.size()); }
    long tableViewNumberOfRowsInSection(UITableView&, long s) override { return counts[static_cast<std::size_t>(s)]; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tv, const NSIndexPath&) override {
        ++cellsAsked;
        auto cell = tv.dequeueReusableCellWithIdentifier("Row");
        return cell ? cell : std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
    }
    // Every seventh row is empty (height 0); the others 30, 45 or 60.
    static CGFloat heightOf(const NSIndexPath& ip) {
        // (row + section) % 3 picks 30, 45 or 60, so each section shifts the pattern.
        return ip.row % 7 == 6 ? 0 : 30 + 15 * ((ip.row + ip.section) % 3);
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        ++heightQuestions;
        return heightOf(ip);
    }
    // Even sections have a 20-point header and odd ones none; every section has a 10-point footer.
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, long s) override { return s % 2 ? 0 : 20; }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, long s) override {
        return "Section " + std::to_string(s);
    }
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, long) override { return 10; }
};
}  // namespace

class UITableViewGeometryTest : public UIKitTest {
protected:
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));
    std::shared_ptr<Sections> data = std::make_shared<Sections>();
    void load(std::vector<long> counts) {
        data->counts = std::move(counts);
        table->setDataSource(data);
        table->setDelegate(data);
        table->reloadData();
    }
    // The rows meeting [minY, maxY), counted from the heights one by one.
    std::vector<NSIndexPath> rowsBetween(CGFloat minY, CGFloat maxY) {
        std::vector<NSIndexPath> out;
        CGFloat y = 0;
        for (long s = 0; s < static_cast<long>(data->counts.size()); ++s) {
            y += s % 2 ? 0 : 20;
            for (long r = 0; r < data->counts[static_cast<std::size_t>(s)]; ++r) {
                CGFloat h = Sections::heightOf({s, r});
                // Zero-height rows are left out, and a row that only touches the range at an edge
                // does not count.
                if (h > 0 && y < maxY && y + h > minY) out.push_back({s, r});
                y += h;
            }
            y += 10;
        }
        return out;
    }
};

TEST_F(UITableViewGeometryTest, RowsHeadersAndFootersFollowTheRunningSums) {
    load({9, 0, 4, 12});
    // Section 0: header 0...20, rows 30, 45, 60, 30, 45, 60, 0, 45, 60, then a footer of 10.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), CGRectMake(0, 95, 320, 60));
    // Row 6 starts at 95 + 60 + 30 + 45 + 60 = 290 and has no height.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 6}), CGRectMake(0, 290, 320, 0));
    // Rows 7 and 8 add 45 + 60, ending at 395.
    EXPECT_EQ(table->rectForFooterInSection(0), CGRectMake(0, 395, 320, 10));
    EXPECT_EQ(table->rectForSection(1), CGRectMake(0, 405, 320, 10));  // no header, no rows
    // Section 2's header follows section 1's lone footer at 405...415.
    EXPECT_EQ(table->rectForHeaderInSection(2), CGRectMake(0, 415, 320, 20));
    // A missing section or row gives the zero rect.
    EXPECT_EQ(table->rectForRowAtIndexPath({9, 0}), CGRectZero);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 9}), CGRectZero);
    struct Case {
        CGFloat y;
        std::optional<NSIndexPath> row;
    };
    // 10 is in the header, and 94.5 is still in row 1 (50...95). 290 belongs to row 7, not the
    // empty row 6. 400 and 410 fall in footers.
    for (auto c : {Case{-5, std::nullopt}, Case{10, std::nullopt}, Case{20, NSIndexPath{0, 0}},
                   Case{94.5, NSIndexPath{0, 1}}, Case{290, NSIndexPath{0, 7}}, Case{400, std::nullopt},
                   Case{410, std::nullopt}, Case{435, NSIndexPath{2, 0}}, Case{1e6, std::nullopt}})
        EXPECT_EQ(table->indexPathForRowAtPoint({5, c.y}), c.row) << c.y;
    // Every scroll position shows exactly the rows that meet it, never an empty one.
    for (CGFloat y = 0; y < table->contentSize().height; y += 17.5) {
        table->setContentOffset({0, y});
        table->layoutIfNeeded();
        EXPECT_EQ(table->indexPathsForVisibleRows(), rowsBetween(y, y + 200)) << y;
        for (auto& ip : table->indexPathsForVisibleRows())
            EXPECT_EQ(table->cellForRowAtIndexPath(ip)->frame(), table->rectForRowAtIndexPath(ip));
    }
    // Headers appear with their sections and go when scrolled past.
    table->setContentOffset({0, 380});
    table->layoutIfNeeded();
    EXPECT_FALSE(table->headerViewForSection(0));
    ASSERT_TRUE(table->headerViewForSection(2));
    EXPECT_EQ(table->headerViewForSection(2)->frame(), CGRectMake(0, 415, 320, 20));
    // Scrolled sideways past the rows, nothing shows.
    table->setContentOffset({400, 0});
    table->layoutIfNeeded();
    EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(UITableViewGeometryTest, ScrollingALongTableAsksOnlyForWhatComesIntoView) {
    // Loading asks each height once, to build the running sums.
    load({24000});
    EXPECT_EQ(data->heightQuestions, 24000);
    data->heightQuestions = 0;
    long before = data->cellsAsked;
    for (int step = 0; step < 20; ++step) {
        table->setContentOffset({0, table->contentOffset().y + 50});
        table->layoutIfNeeded();
    }
    // Scrolling 1000 points asks no heights and only a few cells.
    EXPECT_EQ(data->heightQuestions, 0);
    EXPECT_LT(data->cellsAsked - before, 40);
    table->scrollToRowAtIndexPath({0, 23990}, UITableViewScrollPositionTop, false);
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (NSIndexPath{0, 23990}));
    // The top position puts the row's start at the offset.
    EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({0, 23990}).origin.y);
    EXPECT_EQ(data->heightQuestions, 0);
}

namespace {
// Sections of items in three sizes, headers and footers, with a count of the size questions.
class Grid : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    std::vector<long> counts;
    long sizeQuestions = 0;
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(counts.size()); }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return counts[static_cast<std::size_t>(s)];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("Cell", ip);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath& ip) override {
        ++sizeQuestions;
        // (row x 7 + section) % 3 picks one of the three sizes, so neighbouring items and sections
        // differ.
        static const CGSize sizes[] = {{100, 50}, {60, 80}, {150, 40}};
        return sizes[(ip.row * 7 + ip.section) % 3];
    }
    std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(UICollectionView&,
                                                                              UICollectionViewLayout&,
                                                                              long s) override {
        // Odd sections have 25 x 25 footers and even ones none.
        return s % 2 ? CGSizeMake(25, 25) : CGSizeZero;
    }
};

// A layout that asks for a new one at every bounds change, as sticky headers do.
class FollowingLayout : public UICollectionViewFlowLayout {
public:
    // Every bounds change, scrolling included, goes through invalidation.
    bool shouldInvalidateLayoutForBoundsChange(CGRect) const override { return true; }
};

std::string describe(const std::vector<UICollectionViewLayoutAttributesPtr>& all) {
    std::vector<std::string> lines;
    for (auto& a : all) {
        CGRect f = a->frame();
        lines.push_back(fmt::format("{} {}.{} {} {} {} {}", a->representedElementKind().value_or("cell"),
                                    a->indexPath().section, a->indexPath().row, f.origin.x, f.origin.y, f.size.width,
                                    f.size.height));
    }
    // Sorted, so the comparison ignores the order the elements come in.
    std::sort(lines.begin(), lines.end());
    return fmt::format("{}", fmt::join(lines, "\n"));
}
}  // namespace

class FlowLayoutSearchTest : public UIKitTest {
protected:
    std::shared_ptr<FollowingLayout> layout = std::make_shared<FollowingLayout>();
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    std::shared_ptr<UICollectionView> cv;
    void build(UICollectionViewScrollDirection direction, std::vector<long> counts) {
        grid->counts = std::move(counts);
        layout->setScrollDirection(direction);
        // A 30 x 30 header applies whichever axis scrolls.
        layout->setHeaderReferenceSize({30, 30});
        layout->setSectionInset(UIEdgeInsetsMake(5, 5, 5, 5));
        cv = std::make_shared<UICollectionView>(CGRectMake(0, 0, 340, 300), layout);
        cv->registerClass<UICollectionViewCell>("Cell");
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        cv->layoutIfNeeded();
    }
    // Every element whose own answer meets the rect.
    std::vector<UICollectionViewLayoutAttributesPtr> bruteForce(CGRect rect) {
        std::vector<UICollectionViewLayoutAttributesPtr> out;
        for (long s = 0; s < cv->numberOfSections(); ++s) {
            std::vector<UICollectionViewLayoutAttributesPtr> all{
                cv->layoutAttributesForSupplementaryElementOfKind(UICollectionElementKindSectionHeader, {s, 0}),
                cv->layoutAttributesForSupplementaryElementOfKind(UICollectionElementKindSectionFooter, {s, 0})};
            for (long i = 0; i < cv->numberOfItemsInSection(s); ++i)
                all.push_back(cv->layoutAttributesForItemAtIndexPath({s, i}));
            // Elements that do not exist come back null and are skipped; only those meeting the
            // rect are kept.
            for (auto& a : all)
                if (a && CGRectIntersectsRect(a->frame(), rect)) out.push_back(a);
        }
        return out;
    }
};

TEST_F(FlowLayoutSearchTest, ElementsInARectAreThoseThatMeetIt) {
    for (auto direction : {UICollectionViewScrollDirectionVertical, UICollectionViewScrollDirectionHorizontal}) {
        // An empty section among varied counts, in both directions.
        build(direction, {40, 0, 7, 25});
        bool vertical = direction == UICollectionViewScrollDirectionVertical;
        CGFloat extent = vertical ? cv->contentSize().height : cv->contentSize().width;
        // A 120-point strip slides in steps of 23, from before the start to past the end.
        for (CGFloat at = -50; at < extent + 50; at += 23) {
            CGRect rect = vertical ? CGRectMake(0, at, 340, 120) : CGRectMake(at, 0, 120, 300);
            EXPECT_EQ(describe(layout->layoutAttributesForElementsInRect(rect)), describe(bruteForce(rect)))
                << direction << " " << at;
        }
        // A rect narrower than a line keeps only the items under it.
        CGRect narrow = vertical ? CGRectMake(0, 0, 40, extent) : CGRectMake(0, 0, extent, 40);
        EXPECT_EQ(describe(layout->layoutAttributesForElementsInRect(narrow)), describe(bruteForce(narrow)));
    }
}

TEST_F(FlowLayoutSearchTest, ScrollingKeepsTheLinesAndAResizeRebuildsThem) {
    build(UICollectionViewScrollDirectionVertical, {3000});
    // Building the layout asks every item's size at least once.
    EXPECT_GE(grid->sizeQuestions, 3000);
    grid->sizeQuestions = 0;
    for (int step = 0; step < 20; ++step) {
        cv->setContentOffset({0, cv->contentOffset().y + 40});
        cv->layoutIfNeeded();
    }
    // Twenty scroll steps must ask for well under 30 sizes each.
    EXPECT_LT(grid->sizeQuestions, 20 * 30);
    std::size_t meeting = 0;
    for (auto& a : bruteForce(cv->bounds()))
        meeting += a->representedElementCategory() == UICollectionElementCategoryCell;
    // The visible items are exactly the cells that meet the bounds.
    EXPECT_EQ(cv->indexPathsForVisibleItems().size(), meeting);
    // Narrower: 100 + 60 + 150 no longer fit on one line, so the third item starts the second line.
    CGRect third = cv->layoutAttributesForItemAtIndexPath({0, 2})->frame();
    grid->sizeQuestions = 0;
    cv->setFrame(CGRectMake(0, 0, 250, 300));
    cv->layoutIfNeeded();
    // A new width rebuilds the lines and asks every size again.
    EXPECT_GE(grid->sizeQuestions, 3000);
    EXPECT_GT(cv->layoutAttributesForItemAtIndexPath({0, 2})->frame().origin.y, CGRectGetMaxY(third));
}

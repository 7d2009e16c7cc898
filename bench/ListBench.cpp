// Lists the size of the catalogue: a table and flow-layout grids of 24,000
// items, laid out from scratch (reloadData) and scrolled step by step. The
// heap the list keeps after a whole sweep is reported per item count, to
// show that it does not grow with the items beyond their offsets.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "BenchSupport.h"
#include "External/FlowLayout/StackedHeaderFlowLayout.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UITableView.h"

// ---- live heap bytes ----------------------------------------------------------------

namespace {
// Bytes held by all operator new allocations in the process, kept by the replacements below;
// sweptHeapKB reads it before and after a list's life.
std::atomic<long> liveBytes{0};
}  // namespace

// The replaced operators pair malloc with free; GCC sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    // A zero-byte request still gets a block of its own: malloc(0) may return null, which would
    // throw bad_alloc here.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    // Counts the block's usable size rather than n, so the unsized delete, which knows only the
    // pointer, subtracts exactly what was added; relaxed order suffices as only the total is read.
    liveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
// The sized form forwards to the unsized one, so both subtract the same usable size.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr CGRect kScreen{{0, 0}, {320, 568}};
constexpr CGFloat kStep = 50;  // one scroll step, about a row

// ---- table ----------------------------------------------------------------------------

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit Rows(long count) : _count(count) {}
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return _count; }
    // A cell under "Row" is reused when the table has one and built otherwise; made counts only
    // the builds, so it tells how many cells the table ever made, not how many rows it showed.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
            ++made;
        }
        cell->textLabel()->setText("Title " + std::to_string(ip.row));
        return cell;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        // Every third row from row 0 is 60 points and the others 44, so rows 0 to 2 take 148
        // points.
        return ip.row % 3 == 0 ? 60.0 : 44.0;
    }
    long made = 0;

private:
    long _count;
};

struct Table {
    // The table is reloaded once here, so each benchmark starts from a laid-out list; rows is held
    // beside the view so the data source lives as long as the Table.
    explicit Table(long rows) : rows(std::make_shared<Rows>(rows)), view(std::make_shared<UITableView>(kScreen)) {
        view->setDataSource(this->rows);
        view->setDelegate(this->rows);
        view->reloadData();
    }
    std::shared_ptr<Rows> rows;
    std::shared_ptr<UITableView> view;
};

// One step down, back to the top after the end.
void scrollStep(UIScrollView& view) {
    // A step past the maximum offset goes back to 0 rather than stopping at the maximum: with a
    // maximum of 520 the offsets run 450, 500, then 0.
    CGFloat y = view.contentOffset().y + kStep;
    if (y > view.maximumContentOffset().y) y = 0;
    view.setContentOffset({0, y});
    view.layoutIfNeeded();
}

// The heap a list keeps once laid out and swept from top to bottom.
template <typename List>
double sweptHeapKB(long items) {
    // Read before the list is built, so its construction counts with what the sweep keeps; the
    // list is still alive at the second read, since locals die after the return value is computed.
    long before = liveBytes.load();
    List list(items);
    auto& view = *list.view;
    // At least one step is taken; the loop ends when scrollStep wraps to 0, after a single step if
    // the content fits the screen (maximum 0).
    do scrollStep(view);
    while (view.contentOffset().y > 0);
    return static_cast<double>(liveBytes.load() - before) / 1024.0;
}

void BM_TableReload(benchmark::State& state) {
    Table table(state.range(0));
    for (auto _ : state) table.view->reloadData();
    state.counters["visible"] = static_cast<double>(table.view->visibleCells().size());
}

void BM_TableScrollStep(benchmark::State& state) {
    Table table(state.range(0));
    for (auto _ : state) scrollStep(*table.view);
    state.counters["cells_made"] = static_cast<double>(table.rows->made);
    // A second, fresh table: the timed one was built before the first reading, so only the new
    // table's bytes count.
    state.counters["swept_heap_KB"] = sweptHeapKB<Table>(state.range(0));
}

// ---- grids ------------------------------------------------------------------------------

// The catalogue grid: the first eight posters big, the others small.
class Items : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    Items(long count, long sections) : _count(count), _sections(sections) {}
    long numberOfSectionsInCollectionView(UICollectionView&) override { return _sections; }
    // Integer division drops any remainder: 2,400 items in 24 sections give 100 each, 100 items
    // give 4 each, 96 in all.
    long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return _count / _sections; }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        // Counts every request, reused cells included, unlike the table's count of built cells.
        ++configured;
        return cv.dequeueReusableCellWithReuseIdentifier("Cell", ip);
    }
    std::shared_ptr<UICollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        UICollectionView& cv, const std::string& kind, const NSIndexPath& ip) override {
        return cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", ip);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, UICollectionViewLayout&,
                                                                     const NSIndexPath& ip) override {
        // ip.row counts within the section, so in the sectioned grid the first eight items of each
        // section are big.
        return ip.row < 8 ? CGSizeMake(157, 235) : CGSizeMake(104, 152);
    }
    long configured = 0;

private:
    long _count, _sections;
};

template <typename Layout, long Sections>
struct Grid {
    explicit Grid(long items) : items(std::make_shared<Items>(items, Sections)), layout(std::make_shared<Layout>()) {
        layout->setMinimumInteritemSpacing(2);
        layout->setMinimumLineSpacing(2);
        layout->setSectionInset(UIEdgeInsetsMake(2, 2, 2, 2));
        if (Sections > 1) layout->setHeaderReferenceSize({320, 30});
        view = std::make_shared<UICollectionView>(kScreen, layout);
        // Registered before the data source is set and the first layout runs, so every dequeue
        // made there finds the classes.
        view->registerClass<UICollectionViewCell>("Cell");
        view->registerClassForSupplementaryViewOfKind<UICollectionReusableView>(UICollectionElementKindSectionHeader,
                                                                                "Header");
        view->setDataSource(this->items);
        view->setDelegate(this->items);
        // A layout pass rather than reloadData fills the visible cells before any timing.
        view->layoutIfNeeded();
    }
    std::shared_ptr<Items> items;
    std::shared_ptr<Layout> layout;
    std::shared_ptr<UICollectionView> view;
};

// One section, as the catalogue screens show it.
using FlowGrid = Grid<UICollectionViewFlowLayout, 1>;
// 24 sections with sticky headers, which ask for a new layout at every scroll step.
using StickyGrid = Grid<StackedHeaderFlowLayout, 24>;

template <typename G>
void BM_GridReload(benchmark::State& state) {
    G grid(state.range(0));
    for (auto _ : state) {
        grid.view->reloadData();
        grid.view->layoutIfNeeded();
    }
    state.counters["visible"] = static_cast<double>(grid.view->visibleCells().size());
}

template <typename G>
void BM_GridScrollStep(benchmark::State& state) {
    G grid(state.range(0));
    for (auto _ : state) scrollStep(*grid.view);
    state.counters["cells_configured"] = static_cast<double>(grid.items->configured);
    state.counters["swept_heap_KB"] = sweptHeapKB<G>(state.range(0));
}

}  // namespace

// Each list is measured at a tenth of kTitles and at kTitles; reloads are reported in
// milliseconds, single steps in microseconds.
BENCHMARK(BM_TableReload)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollStep)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridReload<FlowGrid>)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollStep<FlowGrid>)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridReload<StickyGrid>)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollStep<StickyGrid>)->Arg(kTitles / 10)->Arg(kTitles)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

/*
 * Drives a UITableView and a UICollectionView from one shared model through random and hand-made
 * batch updates. randomBatch makes a random edit and returns both the section and row updates and
 * the model after them. Each test then puts the new model into Lists, replays the same updates
 * into each view inside performBatchUpdates, and compares the visible cells line by line with the
 * model. The model is replaced before the updates are applied, so the data source already answers
 * with the after-state when the views ask for counts and cells. The random test also checks that
 * selection follows rows by name. The second test feeds batches that break the rules and expects
 * each view to log "Invalid update" and still show the model.
 */
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UITableView.h"
#include "UIKitTest.h"

namespace {

using Model = std::vector<std::vector<std::string>>;

// A collection cell that keeps the name it was last configured with, so gridText can tell a
// reconfigured cell from a stale one.
class NamedCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;
    std::string name;
};

// A table and a grid over the same sections of named rows; a cell shows its
// row's name as it was when the cell was configured.
class Lists : public UITableViewDataSource,
              public UITableViewDelegate,
              public UICollectionViewDataSource,
              public UICollectionViewDelegateFlowLayout {
public:
    // Sections of row names. Names stay unique across the whole model: letters at the start, "n"
    // plus a counter for new rows, and an added apostrophe for reloaded rows. places and
    // randomBatch both find rows by name and depend on this.
    Model model;
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(model.size()); }
    long tableViewNumberOfRowsInSection(UITableView&, long s) override {
        return static_cast<long>(model[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override {
        // Reuses a queued "Row" cell when there is one, otherwise makes one, and always sets its
        // text, so a reused cell never keeps an old name.
        auto cell = tv.dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText(nameAt(ip));
        return cell;
    }
    long numberOfSectionsInCollectionView(UICollectionView&) override { return static_cast<long>(model.size()); }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return static_cast<long>(model[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        // Relies on SetUp registering NamedCell under "Cell", so the cast yields the subclass and
        // the name can be set.
        auto cell = std::dynamic_pointer_cast<NamedCell>(cv.dequeueReusableCellWithReuseIdentifier("Cell", ip));
        cell->name = nameAt(ip);
        return cell;
    }
    // There are no bounds checks, so the path must lie within the current model; this is why the
    // model is swapped before the views are updated.
    const std::string& nameAt(const NSIndexPath& ip) const {
        return model[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
    }
};

// One batch made from a random edit of the model, and the model after it.
struct Batch {
    // Deletions, reloads and move sources use index paths of the model before the batch;
    // insertions and move destinations use paths of the model after it. The random test relies on
    // the views reading them that way.
    ListUpdates updates;
    // The model after the batch, which the data source must hold while the updates are applied.
    Model after;
};

// fresh is shared by every call, so new names never repeat across rounds. born collects the names
// created in this batch, so the final pass can tell insertions apart from rows that stayed.
Batch randomBatch(const Model& before, std::mt19937& rng, int& fresh) {
    // True about percent times in a hundred: chance(15) holds when rng() % 100 is 0 through 14.
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    std::set<std::string> born;
    // Inserts the name into born and returns the stored string, so each new name is recorded as it
    // is handed out.
    auto newName = [&] { return *born.insert("n" + std::to_string(fresh++)).first; };
    Batch b;
    // A row leaving its place, remembered by name and old path, which becomes a Move once its new
    // path is known.
    struct Moving {
        std::string name;
        NSIndexPath from;
    };
    std::vector<Moving> moving;
    // Old sections: deleted, reloaded (new contents) or kept with some rows deleted, reloaded or moving away.
    struct Kept {
        // Index in the old model, or -1 for a section created by this batch.
        long old;
        bool reloaded;
        std::vector<std::string> rows;
    };
    std::vector<Kept> kept;
    for (long s = 0; s < static_cast<long>(before.size()); ++s) {
        const auto& rows = before[static_cast<std::size_t>(s)];
        // About 15 sections in 100 are deleted. About one in five of their rows moves out to
        // survive elsewhere. About half of the rest are also reported as row deletions inside the
        // deleted section, which the views must accept alongside the section deletion.
        if (chance(15)) {
            b.updates.sections.push_back({SectionUpdate::Delete, s});
            for (long r = 0; r < static_cast<long>(rows.size()); ++r) {
                if (chance(20))
                    moving.push_back({rows[static_cast<std::size_t>(r)], {s, r}});
                else if (chance(50))  // as a fetched-results controller also reports them
                    b.updates.rows.push_back({RowUpdate::Delete, {s, r}});
            }
            continue;
        }
        // About 10 in 100 of the remaining sections are reloaded with 0 to 3 fresh names and get
        // no row updates; the old rows go with the reload.
        if (chance(10)) {
            b.updates.sections.push_back({SectionUpdate::Reload, s});
            std::vector<std::string> contents(rng() % 4);
            for (auto& n : contents) n = newName();
            kept.push_back({s, true, contents});
            continue;
        }
        // For a kept section, each row is deleted with chance 15, else moved with chance 12, else
        // reloaded with chance 10, else kept as it is.
        Kept k{s, false, {}};
        for (long r = 0; r < static_cast<long>(rows.size()); ++r) {
            const auto& name = rows[static_cast<std::size_t>(r)];
            if (chance(15)) {
                b.updates.rows.push_back({RowUpdate::Delete, {s, r}});
            } else if (chance(12)) {
                moving.push_back({name, {s, r}});
            } else if (chance(10)) {
                b.updates.rows.push_back({RowUpdate::Reload, {s, r}});
                // A reloaded row gets a new name with an apostrophe added, so the comparison with
                // the model fails unless the view reconfigured the cell. The new name is not in
                // born, so no insertion is added for it.
                k.rows.push_back(name + "'");
            } else {
                k.rows.push_back(name);
            }
        }
        kept.push_back(std::move(k));
    }
    // New sections between the kept ones.
    for (int i = 0, n = static_cast<int>(rng() % 3); i < n; ++i) {
        std::vector<std::string> contents(rng() % 3);
        for (auto& name : contents) name = newName();
        kept.insert(kept.begin() + static_cast<long>(rng() % (kept.size() + 1)), Kept{-1, false, contents});
    }
    // Moving and new rows land anywhere but in reloaded sections.
    std::vector<std::size_t> targets;
    for (std::size_t t = 0; t < kept.size(); ++t)
        if (!kept[t].reloaded) targets.push_back(t);
    std::vector<std::string> arriving;
    for (auto& m : moving) arriving.push_back(m.name);
    // 0 to 3 fresh rows join the moving ones.
    for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i) arriving.push_back(newName());
    // When every old section was deleted or reloaded and no section was added, moving rows become
    // deletions at their old paths and fresh rows are dropped.
    if (targets.empty()) {
        for (auto& m : moving) b.updates.rows.push_back({RowUpdate::Delete, m.from});  // nowhere to go
        arriving.clear();
        moving.clear();
    }
    for (auto& name : arriving) {
        // A random section among the targets and a random position in it, the end included.
        auto& rows = kept[targets[rng() % targets.size()]].rows;
        rows.insert(rows.begin() + static_cast<long>(rng() % (rows.size() + 1)), name);
    }
    // New paths of what arrived, and the new sections.
    for (std::size_t t = 0; t < kept.size(); ++t) {
        if (kept[t].old < 0) b.updates.sections.push_back({SectionUpdate::Insert, static_cast<long>(t)});
        b.after.push_back(kept[t].rows);
        if (kept[t].reloaded) continue;
        for (std::size_t r = 0; r < kept[t].rows.size(); ++r) {
            NSIndexPath to{static_cast<long>(t), static_cast<long>(r)};
            const auto& name = kept[t].rows[r];
            auto m = std::find_if(moving.begin(), moving.end(), [&](const Moving& x) { return x.name == name; });
            if (m != moving.end())
                b.updates.rows.push_back({RowUpdate::Move, m->from, to});
            else if (born.count(name))
                b.updates.rows.push_back({RowUpdate::Insert, to});
        }
    }
    // Row updates are shuffled so the views cannot depend on their order within a batch; section
    // updates keep their order.
    std::shuffle(b.updates.rows.begin(), b.updates.rows.end(), rng);
    return b;
}

}  // namespace

class BatchUpdateTest : public UIKitTest {
protected:
    std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    // Tall enough to show every row.
    std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 5000));
    std::shared_ptr<UICollectionViewFlowLayout> layout = std::make_shared<UICollectionViewFlowLayout>();
    std::shared_ptr<UICollectionView> grid;
    void SetUp() override {
        UIKitTest::SetUp();
        // At 20 points a row, the 5000-point height holds 250 rows.
        table->setRowHeight(20);
        table->setDataSource(lists);
        table->setDelegate(lists);
        // Multiple selection lets a round select several rows at once and see where each one goes.
        table->setAllowsMultipleSelection(true);
        // Items 300 points wide in a 320-point view leave room for only one per line, so visible
        // items come in the same order as the table's rows.
        layout->setItemSize({300, 20});
        grid = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 5000), layout);
        grid->registerClass<NamedCell>("Cell");
        grid->setDataSource(lists);
        grid->setDelegate(lists);
        grid->setAllowsMultipleSelection(true);
    }
    // All section updates, then all row updates, are issued inside one performBatchUpdates call,
    // so the view reconciles them as a single batch; the collection overload issues the same
    // calls.
    static void apply(const ListUpdates& updates, UITableView& tv) {
        tv.performBatchUpdates([&] {
            for (auto& s : updates.sections) {
                if (s.kind == SectionUpdate::Insert) tv.insertSections({s.section}, UITableViewRowAnimationFade);
                if (s.kind == SectionUpdate::Delete) tv.deleteSections({s.section}, UITableViewRowAnimationFade);
                if (s.kind == SectionUpdate::Reload) tv.reloadSections({s.section}, UITableViewRowAnimationFade);
            }
            for (auto& r : updates.rows) {
                if (r.kind == RowUpdate::Insert) tv.insertRowsAtIndexPaths({r.path}, UITableViewRowAnimationFade);
                if (r.kind == RowUpdate::Delete) tv.deleteRowsAtIndexPaths({r.path}, UITableViewRowAnimationFade);
                if (r.kind == RowUpdate::Reload) tv.reloadRowsAtIndexPaths({r.path}, UITableViewRowAnimationFade);
                if (r.kind == RowUpdate::Move) tv.moveRowAtIndexPath(r.path, r.to);
            }
        });
    }
    static void apply(const ListUpdates& updates, UICollectionView& cv) {
        cv.performBatchUpdates([&] {
            for (auto& s : updates.sections) {
                if (s.kind == SectionUpdate::Insert) cv.insertSections({s.section});
                if (s.kind == SectionUpdate::Delete) cv.deleteSections({s.section});
                if (s.kind == SectionUpdate::Reload) cv.reloadSections({s.section});
            }
            for (auto& r : updates.rows) {
                if (r.kind == RowUpdate::Insert) cv.insertItemsAtIndexPaths({r.path});
                if (r.kind == RowUpdate::Delete) cv.deleteItemsAtIndexPaths({r.path});
                if (r.kind == RowUpdate::Reload) cv.reloadItemsAtIndexPaths({r.path});
                if (r.kind == RowUpdate::Move) cv.moveItemAtIndexPath(r.path, r.to);
            }
        });
    }
    // Each row shown once, in a cell showing its current name.
    std::vector<std::string> tableText() {
        // The result is compared line by line with modelText, so visible rows must come in model
        // order and each path must show the name now at that path.
        std::vector<std::string> out;
        for (auto& ip : table->indexPathsForVisibleRows())
            out.push_back(ip.description() + " " + table->cellForRowAtIndexPath(ip)->textLabel()->textOrEmpty());
        return out;
    }
    std::vector<std::string> gridText() {
        std::vector<std::string> out;
        for (auto& ip : grid->indexPathsForVisibleItems())
            out.push_back(ip.description() + " " +
                          std::dynamic_pointer_cast<NamedCell>(grid->cellForItemAtIndexPath(ip))->name);
        return out;
    }
    // The expected lines, built from the model in the same "path name" form.
    std::vector<std::string> modelText() const {
        std::vector<std::string> out;
        for (long s = 0; s < static_cast<long>(lists->model.size()); ++s)
            for (long r = 0; r < static_cast<long>(lists->model[static_cast<std::size_t>(s)].size()); ++r)
                out.push_back(NSIndexPath{s, r}.description() + " " + lists->nameAt({s, r}));
        return out;
    }
    // Where each name is.
    static std::map<std::string, NSIndexPath> places(const Model& m) {
        std::map<std::string, NSIndexPath> out;
        for (long s = 0; s < static_cast<long>(m.size()); ++s)
            for (long r = 0; r < static_cast<long>(m[static_cast<std::size_t>(s)].size()); ++r)
                out[m[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)]] = {s, r};
        return out;
    }
};

TEST_F(BatchUpdateTest, RandomBatchesKeepCellsAndSelectionWithTheirRows) {
    // A fixed seed makes the 150 rounds repeatable, and a failure prints its round.
    std::mt19937 rng(1603);
    int fresh = 0;
    lists->model = {{"a", "b", "c", "d"}, {"e", "f"}, {}, {"g", "h", "i", "j", "k"}};
    table->reloadData();
    grid->reloadData();
    // Laying the grid out first gives it visible items before the first batch.
    grid->layoutIfNeeded();
    // Each round starts from the previous round's model, so the batches build on one another.
    for (int round = 0; round < 150; ++round) {
        auto batch = randomBatch(lists->model, rng, fresh);
        // Select a few rows; the selection follows those that stay as they are.
        std::set<std::string> selected;
        // A null path is used to clear both views' selection before this round's picks.
        table->selectRowAtIndexPath(std::nullopt, false, UITableViewScrollPositionNone);
        grid->selectItemAtIndexPath(std::nullopt, false, UICollectionViewScrollPositionNone);
        // About one name in four is selected. places iterates names in sorted order, so the random
        // draws are fixed for a given model.
        for (auto& [name, ip] : places(lists->model))
            if (rng() % 4 == 0) {
                selected.insert(name);
                table->selectRowAtIndexPath(ip, false, UITableViewScrollPositionNone);
                grid->selectItemAtIndexPath(ip, false, UICollectionViewScrollPositionNone);
            }
        // The data source must already answer with the after-state when the views read counts and
        // cells during the batch.
        lists->model = batch.after;
        log.clear();
        apply(batch.updates, *table);
        apply(batch.updates, *grid);
        // ASSERT stops at the first bad round and prints the whole log with it.
        ASSERT_FALSE(log.contains("Invalid update")) << round << "\n"
                                                     << fmt::format("{}", fmt::join(log.lines(), "\n"));
        ASSERT_EQ(tableText(), modelText()) << round;
        ASSERT_EQ(gridText(), modelText()) << round;
        std::vector<NSIndexPath> stillSelected;
        // The expected selection is every selected name still present, at its new path. Reloaded
        // rows carry a new name and deleted rows are gone, so both are expected to lose their
        // selection, while moved rows keep it.
        for (auto& [name, ip] : places(lists->model))
            if (selected.count(name)) stillSelected.push_back(ip);
        // Sorted, since both views are expected to report selected paths in index path order.
        std::sort(stillSelected.begin(), stillSelected.end());
        EXPECT_EQ(table->indexPathsForSelectedRows(), stillSelected) << round;
        EXPECT_EQ(grid->indexPathsForSelectedItems(), stillSelected) << round;
    }
}

TEST_F(BatchUpdateTest, InconsistentBatchesAreLoggedAndReloaded) {
    struct Case {
        const char* what;
        Model after;
        ListUpdates updates;
    };
    // Each case breaks the batch rules against this start: three rows in section 0 and one in
    // section 1.
    const Model before{{"a", "b", "c"}, {"d"}};
    // Row 3 does not exist when the rows are 0 to 2. The new section 0 has 4 rows, so 5 is past
    // its end. Row 0,0 is both deleted and moved. Two moves target 1,1. The move would leave
    // section 1 with 2 rows, but the model has 1. The section count stays 2 although a section is
    // inserted. Section 0 is both deleted and reloaded. There is no section 3.
    const std::vector<Case> cases{
        {"a row deleted outside its section", {{"a", "b"}, {"d"}}, {{{RowUpdate::Delete, {0, 3}}}, {}}},
        {"a row inserted past the new end", {{"a", "b", "c", "x"}, {"d"}}, {{{RowUpdate::Insert, {0, 5}}}, {}}},
        {"a row deleted and moved",
         {{"b", "c"}, {"d", "a"}},
         {{{RowUpdate::Delete, {0, 0}}, {RowUpdate::Move, {0, 0}, {1, 1}}}, {}}},
        {"two rows moved to one place",
         {{"c"}, {"d", "a", "b"}},
         {{{RowUpdate::Move, {0, 0}, {1, 1}}, {RowUpdate::Move, {0, 1}, {1, 1}}}, {}}},
        {"a move the counts do not show", {{"b", "c"}, {"d"}}, {{{RowUpdate::Move, {0, 0}, {1, 0}}}, {}}},
        {"a section inserted that is not there", {{"a", "b", "c"}, {"d"}}, {{}, {{SectionUpdate::Insert, 0}}}},
        {"a section deleted and reloaded", {{"d"}}, {{}, {{SectionUpdate::Delete, 0}, {SectionUpdate::Reload, 0}}}},
        {"a section deleted past the end", {{"a", "b", "c"}}, {{}, {{SectionUpdate::Delete, 3}}}},
    };
    // Each case starts from a full reload of the starting model, so one case's fallback cannot
    // affect the next.
    for (const auto& c : cases) {
        lists->model = before;
        table->reloadData();
        grid->reloadData();
        grid->layoutIfNeeded();
        lists->model = c.after;
        log.clear();
        apply(c.updates, *table);
        // The log is cleared between the two views, so each must log on its own; afterwards each
        // must show exactly the model, as after a full reload.
        EXPECT_TRUE(log.contains("Invalid update")) << c.what;
        EXPECT_EQ(tableText(), modelText()) << c.what;
        log.clear();
        apply(c.updates, *grid);
        EXPECT_TRUE(log.contains("Invalid update")) << c.what;
        EXPECT_EQ(gridText(), modelText()) << c.what;
    }
}

// Controllers that put changed objects in their places must end where a new
// fetch ends and report what a comparison with a new fetch reports, for
// random changes made on the main context and merged from background saves.
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "CoreDataTestSupport.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UITableView.h"

namespace {

// The primary key serves as an object's identity across contexts and separate fetches.
std::int64_t pkOf(const std::shared_ptr<NSManagedObject>& o) { return o->objectID().primaryKey(); }

std::string text(const NSPropertyValue& v) {
    // Any value that is not a string, including a missing one, prints as "<nil>".
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return "<nil>";
}

// The results as names of sections and keys of objects.
using Snapshot = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;

Snapshot snapshotOf(const NSFetchedResultsController& c) {
    // Sections keep the controller's order, and objects keep their order within each section.
    Snapshot out;
    for (const auto& s : c.sections()) {
        out.emplace_back(s.name(), std::vector<std::int64_t>{});
        for (const auto& o : s.objects()) out.back().second.push_back(pkOf(o));
    }
    return out;
}

// Every report as one line, objects by key.
class Recorder : public RecordingDelegate {
public:
    Recorder() {
        // Reports name objects by primary key, in the same form expectedReport uses, so the two
        // can be compared line for line.
        name = [](const NSManagedObject& o) { return std::to_string(o.objectID().primaryKey()); };
    }
};

// What a list should show: each listed object's path and description.
std::vector<std::string> listed(const NSFetchedResultsController& c,
                                const std::function<std::string(const std::shared_ptr<NSManagedObject>&)>& describe) {
    // One entry is made per object, in section order and then row order, as "section.row
    // description".
    std::vector<std::string> out;
    for (long s = 0; s < static_cast<long>(c.sections().size()); ++s) {
        auto objects = c.sections()[static_cast<std::size_t>(s)].objects();
        for (long r = 0; r < static_cast<long>(objects.size()); ++r)
            out.push_back(NSIndexPath{s, r}.description() + " " + describe(objects[static_cast<std::size_t>(r)]));
    }
    return out;
}

// What comparing two fetches reports: sections that went and came, objects
// that went, then in the new order those that came, moved (their section
// changed, or they changed and their place did) or changed in place.
std::vector<std::string> expectedReport(const Snapshot& before, const Snapshot& after,
                                        const std::set<std::int64_t>& changed) {
    // Each primary key is mapped to its (section, row) before and after. Section names are
    // compared by set membership, so a section only shifting index is neither inserted nor
    // deleted. For example, take before {"1990": [7, 8]}, after {"1990": [8], "2000": [7]} and
    // changed {7}. This gives "section insert 2000 1" and "move 7 0.0 1.0". Key 8 shifts from 0.1
    // to 0.0 but is unchanged, so it gives no line.
    std::map<std::int64_t, std::pair<std::size_t, std::size_t>> was, is;
    std::set<std::string> oldNames, newNames;
    for (std::size_t s = 0; s < before.size(); ++s) {
        oldNames.insert(before[s].first);
        for (std::size_t r = 0; r < before[s].second.size(); ++r) was[before[s].second[r]] = {s, r};
    }
    for (std::size_t s = 0; s < after.size(); ++s) {
        newNames.insert(after[s].first);
        for (std::size_t r = 0; r < after[s].second.size(); ++r) is[after[s].second[r]] = {s, r};
    }
    std::vector<std::string> out;
    for (std::size_t s = 0; s < before.size(); ++s)
        if (!newNames.count(before[s].first)) out.push_back(fmt::format("section delete {} {}", before[s].first, s));
    for (std::size_t s = 0; s < after.size(); ++s)
        if (!oldNames.count(after[s].first)) out.push_back(fmt::format("section insert {} {}", after[s].first, s));
    auto p = [](std::pair<std::size_t, std::size_t> x) { return fmt::format("{}.{}", x.first, x.second); };
    for (const auto& [name, pks] : before)
        for (auto pk : pks)
            if (!is.count(pk)) out.push_back(fmt::format("delete {} {} -", pk, p(was[pk])));
    for (const auto& [name, pks] : after)
        for (auto pk : pks) {
            if (!was.count(pk)) {
                // An object not in the old fetch is always reported as an insert at its new path,
                // whether or not it is in changed.
                out.push_back(fmt::format("insert {} - {}", pk, p(is[pk])));
                continue;
            }
            auto from = was[pk], to = is[pk];
            // This compares section names, not indices, so an object whose section only renumbered
            // does not count as moved.
            bool sectionMoved = before[from.first].first != after[to.first].first;
            // An unchanged object that shifts only because others came or went gets no line. A
            // changed one is a move if its path differs, and otherwise an update at its old path.
            if (sectionMoved || (changed.count(pk) && from != to))
                out.push_back(fmt::format("move {} {} {}", pk, p(from), p(to)));
            else if (changed.count(pk))
                out.push_back(fmt::format("update {} {} -", pk, p(from)));
        }
    // An empty comparison yields no will/did pair either, so a controller must stay silent when
    // nothing it lists changed.
    if (out.empty()) return out;
    out.insert(out.begin(), "will");
    out.push_back("did");
    return out;
}

// A table driven by its controller as UIKit's documentation shows: rows
// inserted, deleted, reloaded; a move is a delete and an insert.
class TableFeed : public Recorder, public UITableViewDataSource, public UITableViewDelegate {
public:
    std::shared_ptr<NSFetchedResultsController> controller;
    std::shared_ptr<UITableView> table;
    long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(controller->sections().size()); }
    long tableViewNumberOfRowsInSection(UITableView&, long s) override {
        return static_cast<long>(controller->sections()[static_cast<std::size_t>(s)].numberOfObjects());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override {
        // A reused cell may still show an old row's text; the text is always overwritten below.
        auto cell = tv.dequeueReusableCellWithIdentifier("Book");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Book");
        auto o = controller->objectAtIndexPath(ip);
        cell->textLabel()->setText(describe(o));
        return cell;
    }
    // Every row and section change of one report falls between beginUpdates and endUpdates, where
    // the table checks its new counts against the data source.
    void controllerWillChangeContent(NSFetchedResultsController& c) override {
        Recorder::controllerWillChangeContent(c);
        table->beginUpdates();
    }
    void controllerDidChangeSection(NSFetchedResultsController& c, const NSFetchedResultsSectionInfo& info,
                                    std::size_t index, NSFetchedResultsChangeType type) override {
        Recorder::controllerDidChangeSection(c, info, index, type);
        // Section reports are only ever inserts or deletes, so anything else is handled as a
        // delete.
        if (type == NSFetchedResultsChangeType::Insert)
            table->insertSections({static_cast<long>(index)}, UITableViewRowAnimationFade);
        else
            table->deleteSections({static_cast<long>(index)}, UITableViewRowAnimationFade);
    }
    void controllerDidChangeObject(NSFetchedResultsController& c, const std::shared_ptr<NSManagedObject>& o,
                                   std::optional<NSIndexPath> from, NSFetchedResultsChangeType type,
                                   std::optional<NSIndexPath> to) override {
        Recorder::controllerDidChangeObject(c, o, from, type, to);
        switch (type) {
            case NSFetchedResultsChangeType::Insert:
                // For an insert only the new path is used, and for a delete or update only the old
                // path is used.
                table->insertRowsAtIndexPaths({*to}, UITableViewRowAnimationFade);
                break;
            case NSFetchedResultsChangeType::Delete:
                table->deleteRowsAtIndexPaths({*from}, UITableViewRowAnimationFade);
                break;
            case NSFetchedResultsChangeType::Update:
                // Reloading makes the table ask for the cell again, so a changed title is
                // described afresh.
                table->reloadRowsAtIndexPaths({*from}, UITableViewRowAnimationFade);
                break;
            case NSFetchedResultsChangeType::Move:
                table->deleteRowsAtIndexPaths({*from}, UITableViewRowAnimationFade);
                table->insertRowsAtIndexPaths({*to}, UITableViewRowAnimationFade);
                break;
        }
    }
    void controllerDidChangeContent(NSFetchedResultsController& c) override {
        Recorder::controllerDidChangeContent(c);
        table->endUpdates();
    }
    // What every row shows, against what it should.
    std::pair<std::vector<std::string>, std::vector<std::string>> shownAndExpected() const {
        std::pair<std::vector<std::string>, std::vector<std::string>> out;
        // Each visible row is paired with the text its cell actually shows, to catch rows left
        // stale by a wrong reload or move.
        for (auto& ip : table->indexPathsForVisibleRows())
            out.first.push_back(ip.description() + " " + table->cellForRowAtIndexPath(ip)->textLabel()->textOrEmpty());
        out.second = listed(*controller, [](const auto& o) { return describe(o); });
        return out;
    }
    static std::string describe(const std::shared_ptr<NSManagedObject>& o) {
        // Key and title together, so a row that kept an old title after an update shows a
        // mismatch.
        return fmt::format("{} {}", pkOf(o), text(o->valueForKey("title")));
    }
};

class KeyCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;
    // This is the key the data source last put into the cell, compared later with the controller's
    // object at that path.
    std::int64_t pk = 0;
};

// A grid driven by its controller in one batch per report, moves as moves.
class GridFeed : public Recorder, public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    std::shared_ptr<NSFetchedResultsController> controller;
    std::shared_ptr<UICollectionView> grid;
    // Changes collected between the will and did reports, applied together at the did report.
    std::vector<std::function<void()>> pending;
    long numberOfSectionsInCollectionView(UICollectionView&) override {
        return static_cast<long>(controller->sections().size());
    }
    long collectionViewNumberOfItemsInSection(UICollectionView&, long s) override {
        return static_cast<long>(controller->sections()[static_cast<std::size_t>(s)].numberOfObjects());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& cv,
                                                                               const NSIndexPath& ip) override {
        // The cast relies on KeyCell being the class registered for "Book".
        auto cell = std::dynamic_pointer_cast<KeyCell>(cv.dequeueReusableCellWithReuseIdentifier("Book", ip));
        cell->pk = pkOf(controller->objectAtIndexPath(ip));
        return cell;
    }
    void controllerDidChangeSection(NSFetchedResultsController& c, const NSFetchedResultsSectionInfo& info,
                                    std::size_t index, NSFetchedResultsChangeType type) override {
        Recorder::controllerDidChangeSection(c, info, index, type);
        auto s = static_cast<long>(index);
        if (type == NSFetchedResultsChangeType::Insert)
            pending.push_back([this, s] { grid->insertSections({s}); });
        else
            pending.push_back([this, s] { grid->deleteSections({s}); });
    }
    void controllerDidChangeObject(NSFetchedResultsController& c, const std::shared_ptr<NSManagedObject>& o,
                                   std::optional<NSIndexPath> from, NSFetchedResultsChangeType type,
                                   std::optional<NSIndexPath> to) override {
        Recorder::controllerDidChangeObject(c, o, from, type, to);
        switch (type) {
            case NSFetchedResultsChangeType::Insert:
                pending.push_back([this, to] { grid->insertItemsAtIndexPaths({*to}); });
                break;
            case NSFetchedResultsChangeType::Delete:
                pending.push_back([this, from] { grid->deleteItemsAtIndexPaths({*from}); });
                break;
            case NSFetchedResultsChangeType::Update:
                pending.push_back([this, from] { grid->reloadItemsAtIndexPaths({*from}); });
                break;
            case NSFetchedResultsChangeType::Move:
                pending.push_back([this, from, to] { grid->moveItemAtIndexPath(*from, *to); });
                break;
        }
    }
    void controllerDidChangeContent(NSFetchedResultsController& c) override {
        Recorder::controllerDidChangeContent(c);
        // After being moved from, the vector is cleared so the next report starts from an empty
        // list.
        auto batch = std::move(pending);
        pending.clear();
        // The whole report is applied in one batch, so the grid compares its counts against the
        // data source only once, after all of it.
        grid->performBatchUpdates([&] {
            for (auto& f : batch) f();
        });
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> shownAndExpected() const {
        std::pair<std::vector<std::string>, std::vector<std::string>> out;
        for (auto& ip : grid->indexPathsForVisibleItems())
            out.first.push_back(
                ip.description() + " " +
                std::to_string(std::dynamic_pointer_cast<KeyCell>(grid->cellForItemAtIndexPath(ip))->pk));
        // The grid shows only keys, so the expected list describes each object by its key.
        out.second = listed(*controller, [](const auto& o) { return std::to_string(pkOf(o)); });
        return out;
    }
};

struct Query {
    // This is the label added to failure messages.
    const char* name;
    NSPredicate predicate;
    std::vector<NSSortDescriptor> sort;
    // This is the key path the sections are grouped by; nullopt gives one unnamed section.
    std::optional<std::string> section;
    // Zero means no fetch limit, as Core Data treats it.
    std::size_t limit = 0;
    std::size_t batch = 0;  // objects built a batch at a time
};

// "Beta" appears twice, so it is picked twice as often and equal titles are common among the
// books.
const char* const kTitles[] = {"Alpha", "Beta", "Gamma", "Delta", "Beta"};
// The edit that moves years forward wraps 2010 to 1970, a year outside this list, so sections keep
// coming and going.
const std::int64_t kYears[] = {1980, 1990, 2000, 2010};
// Price edits step 1.0, 2.5, 4.0 and back to 1.0, crossing the price >= 2.0 predicates in both
// directions.
const double kPrices[] = {1.0, 2.5, 4.0};

}  // namespace

class ControllerChangeTest : public CoreDataTest {
protected:
    struct Watched {
        // This is the query, kept so each round can build a fresh controller to compare with.
        Query setup;
        std::shared_ptr<NSFetchedResultsController> controller;
        std::shared_ptr<Recorder> recorder;
        // This is the previous round's fresh fetch, which the expected report for the next round
        // is computed from.
        Snapshot before;
    };
    std::vector<Watched> watched;
    std::shared_ptr<TableFeed> tableFeed;
    std::shared_ptr<GridFeed> gridFeed;
    std::vector<std::int64_t> authors;

    std::shared_ptr<NSFetchedResultsController> make(const Query& s) {
        NSFetchRequest r("Book");
        // An empty NSPredicate, as several setups pass, is used here in the same way as any other
        // predicate.
        r.setPredicate(s.predicate);
        r.setSortDescriptors(s.sort);
        r.setFetchLimit(s.limit);
        r.setFetchBatchSize(s.batch);
        // Every controller watches the default context, which is where main edits happen and
        // background saves are merged.
        auto c = NSFetchedResultsController::controller(r, MR_defaultContext(), s.section);
        // The EXPECT is tagged with the query's name, so a failing setup can be identified.
        EXPECT_TRUE(c->performFetch()) << s.name;
        return c;
    }
    void watch(const Query& s, std::shared_ptr<Recorder> recorder) {
        auto c = make(s);
        c->setDelegate(recorder);
        // Read from a list of its own, so that a batched one starts unread.
        Query plain = s;
        // The starting snapshot comes from a second, unbatched controller, so the watched one is
        // not read here.
        plain.batch = 0;
        watched.push_back({s, c, recorder, snapshotOf(*make(plain))});
    }
};

TEST_F(ControllerChangeTest, RandomChangesReportWhatANewFetchWould) {
    // The fixed seed makes every failing round reproducible.
    std::mt19937 rng(20161);
    auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
    auto main = MR_defaultContext();
    // Only authors' keys are kept, so each edit can look an author up in whichever context it runs
    // in.
    for (const char* name : {"Le Guin", "Banks", "Herbert"}) authors.push_back(pkOf(author(main, name)));
    for (int i = 0; i < 30; ++i) {
        auto b = book(main, pick(kTitles), pick(kYears));
        b->setValueForKey("price", pick(kPrices));
    }
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));

    const auto* authorEntity = main->entityForName("Author");
    const auto* bookEntity = main->entityForName("Book");
    tableFeed = std::make_shared<TableFeed>();
    gridFeed = std::make_shared<GridFeed>();
    // Each entry lists name, predicate, sort descriptors, section key path, then limit and batch
    // size; the last two default to zero.
    const std::vector<Query> setups{
        {"by year, priced", NSKeyPath("price") >= 2.0, {{"year", true}, {"title", true}}, "year"},
        {"by price, no Gamma", NSKeyPath("title") != "Gamma", {{"price", false}, {"title", true}}, std::nullopt},
        {"by year down, then price", NSPredicate(), {{"year", false}, {"price", true}}, "year"},
        {"unsorted, recent", NSKeyPath("year") >= 1990, {}, std::nullopt},
        {"by author", NSPredicate(), {{"author.name", true}, {"title", true}}, std::nullopt},
        {"by year, sorted by title", NSPredicate(), {{"title", true}}, "year"},
        {"first ten", NSPredicate(), {{"title", true}}, std::nullopt, 10},
        {"by year, priced, batches of 4", NSKeyPath("price") >= 2.0, {{"year", true}, {"title", true}}, "year", 0, 4},
        {"by author, batches of 3", NSPredicate(), {{"author.name", true}, {"title", true}}, std::nullopt, 0, 3},
        {"by year, sorted by title, batches of 5", NSPredicate(), {{"title", true}}, "year", 0, 5},
    };
    watch(setups[0], tableFeed);
    tableFeed->controller = watched.back().controller;
    // With 10-point rows, a 100000-point frame leaves every row visible, so shownAndExpected
    // covers the whole list.
    tableFeed->table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 100000));
    tableFeed->table->setRowHeight(10);
    tableFeed->table->setDataSource(tableFeed);
    tableFeed->table->setDelegate(tableFeed);
    tableFeed->table->reloadData();
    watch(setups[2], gridFeed);
    gridFeed->controller = watched.back().controller;
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // Items 300 wide in a 320-wide view give one item per line, each 10 tall.
    layout->setItemSize({300, 10});
    gridFeed->grid = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 100000), layout);
    gridFeed->grid->registerClass<KeyCell>("Book");
    gridFeed->grid->setDataSource(gridFeed);
    gridFeed->grid->setDelegate(gridFeed);
    // This lays the grid out once, so it has items to update before the first report arrives.
    gridFeed->grid->layoutIfNeeded();
    for (std::size_t i = 0; i < setups.size(); ++i)
        if (i != 0 && i != 2) watch(setups[i], std::make_shared<Recorder>());

    for (int round = 0; round < 60; ++round) {
        // Keys of the books there are, and what this round changes.
        std::vector<std::int64_t> books;
        // These are the keys at the start of the round. A key that later appears in a fresh fetch
        // but not here is a new book.
        for (const auto& o : fetch("Book")) books.push_back(pkOf(o));
        std::set<std::int64_t> changed, gone;
        // 0 edits main without saving, 1 edits main and saves it, and 2 edits and saves in a
        // background context.
        int mode = static_cast<int>(rng() % 3);  // own edits, own edits saved, a background save
        auto edit = [&](const std::shared_ptr<NSManagedObjectContext>& c) {
            // Each round applies between one and six operations.
            for (int op = 0, ops = 1 + static_cast<int>(rng() % 6); op < ops; ++op) {
                // Key 0 stands for having no book to pick, which makes b null, so only the insert
                // and author-rename cases act.
                std::int64_t pk = books.empty() ? 0 : books[rng() % books.size()];
                // A book deleted earlier in the same round is never picked again.
                auto b = pk && !gone.count(pk) ? c->objectWithID(NSManagedObjectID(bookEntity, pk)) : nullptr;
                switch (rng() % 7) {
                    case 0: {
                        auto fresh = book(c, pick(kTitles), pick(kYears));
                        fresh->setValueForKey("price", pick(kPrices));
                        break;
                    }
                    case 1:
                        if (b) {
                            c->deleteObject(b);
                            gone.insert(pk);
                        }
                        break;
                    case 2:
                        if (b) {
                            bool alpha = text(b->valueForKey("title")) == "Alpha";
                            // The title toggles between "Alpha" and "Zeta", which is outside
                            // kTitles, so the book moves to either end of a title order.
                            b->setValueForKey("title", std::string(alpha ? "Zeta" : "Alpha"));
                            changed.insert(pk);
                        }
                        break;
                    case 3:
                        if (b) {
                            auto year = std::get<std::int64_t>(b->valueForKey("year"));
                            // The year steps forward by ten and wraps 2010 back to 1970.
                            b->setValueForKey("year", year == 2010 ? std::int64_t{1970} : year + 10);
                            changed.insert(pk);
                        }
                        break;
                    case 4:
                        if (b) {
                            auto price = numberValue(b->valueForKey("price")).value_or(0);
                            b->setValueForKey("price", price >= 4.0 ? 1.0 : price + 1.5);
                            changed.insert(pk);
                        }
                        break;
                    case 5:
                        if (b) {
                            auto now = b->valueForKey("author");
                            auto* current = std::get_if<NSManagedObjectID>(&now);
                            // Another author is chosen, so the assignment always changes the value
                            // and counts as a real change.
                            std::size_t other = rng() % authors.size();
                            if (current && current->primaryKey() == authors[other])
                                other = (other + 1) % authors.size();
                            b->setValueForKey("author", NSManagedObjectID(authorEntity, authors[other]));
                            changed.insert(pk);
                        }
                        break;
                    case 6: {
                        auto a = c->objectWithID(NSManagedObjectID(authorEntity, authors[rng() % authors.size()]));
                        // Renaming an author marks no book as changed, so the expected report has
                        // no update line for that author's books.
                        a->setValueForKey("name", fmt::format("Author {}", rng() % 100));
                        break;
                    }
                }
            }
        };
        if (mode == 2) {
            ASSERT_TRUE(backgroundSave([&](const auto& local) { edit(local); })) << round;
        } else {
            edit(main);
            if (mode == 1) {
                ASSERT_TRUE(MR_saveOnlySelfAndWait(main)) << round;
            }
        }
        // Anything waiting on the main queue, such as a merge from a background save, runs before
        // the checks.
        drainMainQueue();
        // New books count as changed only by being new; deleted ones just go.
        for (auto pk : gone) changed.erase(pk);
        for (auto& w : watched) {
            // A fresh controller with the same query gives the result every watched controller
            // must match.
            auto fresh = make(w.setup);
            auto after = snapshotOf(*fresh);
            // Reading a batched list builds it: those are read at the end only,
            // so that changes meet batches not yet built.
            if (!w.setup.batch || round == 59) {
                EXPECT_EQ(snapshotOf(*w.controller), after) << w.setup.name << ", round " << round;
            }
            // New keys are added to the changed set; expectedReport reports them as inserts.
            std::set<std::int64_t> touched = changed;
            for (const auto& [name, pks] : after)
                for (auto pk : pks)
                    if (std::find(books.begin(), books.end(), pk) == books.end()) touched.insert(pk);
            EXPECT_EQ(w.recorder->events, expectedReport(w.before, after, touched))
                << w.setup.name << ", round " << round;
            w.recorder->events.clear();
            // The next round's report is computed against this fetch.
            w.before = after;
        }
        // The log must never contain UIKit's invalid-update message, which a view writes when its
        // counts after a batch disagree with its data source.
        ASSERT_FALSE(log.contains("Invalid update")) << round;
        auto [rows, expectedRows] = tableFeed->shownAndExpected();
        EXPECT_EQ(rows, expectedRows) << round;
        auto [items, expectedItems] = gridFeed->shownAndExpected();
        EXPECT_EQ(items, expectedItems) << round;
    }
}

TEST_F(ControllerChangeTest, ChangesKeepALocalizedTitleOrder) {
    auto main = MR_defaultContext();
    // "apple" is lowercase, and 'a' comes after 'Z' in code points, so a code-point sort would put
    // it last; localized order puts it first.
    for (const char* title : {"Zulu", "Eagle", "Fox", "apple"}) book(main, title, 2000);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    const Query byTitle{"by title as the language orders it",
                        NSPredicate(),
                        {{"title", true, NSSortCollation::Localized}},
                        std::nullopt};
    // A batched list, as the catalogue lists are, keeps its sort values where
    // the fetch read them: changes must find their places among those too.
    Query batched = byTitle;
    batched.name = "the same in batches of 2";
    batched.batch = 2;
    watch(byTitle, std::make_shared<Recorder>());
    watch(batched, std::make_shared<Recorder>());
    // These are titles in the controller's own order, to check ordering and not just membership.
    auto titles = [](const NSFetchedResultsController& c) {
        std::vector<std::string> out;
        for (const auto& o : c.fetchedObjects()) out.push_back(text(o->valueForKey("title")));
        return out;
    };
    using Titles = std::vector<std::string>;
    auto expectListed = [&](const Titles& expected) {
        auto fresh = snapshotOf(*make(byTitle));
        for (auto& w : watched) {
            SCOPED_TRACE(w.setup.name);
            // Each watched controller must list what a fresh fetch lists, in the same sections and
            // order.
            EXPECT_EQ(snapshotOf(*w.controller), fresh);
            EXPECT_EQ(titles(*w.controller), expected);
            // The batched controller must report exactly what the unbatched one reports.
            EXPECT_EQ(w.recorder->events, watched.front().recorder->events);
        }
        for (auto& w : watched) w.recorder->events.clear();
        // A new search, as a keystroke makes: the next change meets a fresh fetch.
        ASSERT_TRUE(watched.back().controller->performFetch());
    };
    expectListed({"apple", "Eagle", "Fox", "Zulu"});

    // Code points would put both after "Zulu"; the language puts them among the E's and F's.
    book(main, "éclair", 2000);
    ASSERT_TRUE(backgroundSave([](const auto& local) { book(local, "Émile", 2000); }));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    drainMainQueue();
    // Some report must have been made, so the listings below are reached through change handling
    // rather than a refetch.
    EXPECT_FALSE(watched.front().recorder->events.empty());
    expectListed({"apple", "Eagle", "éclair", "Émile", "Fox", "Zulu"});

    // A title renamed moves to its place in the same order.
    const auto objects = watched.front().controller->fetchedObjects();
    auto fox = std::find_if(objects.begin(), objects.end(),
                            [](const auto& o) { return text(o->valueForKey("title")) == "Fox"; });
    ASSERT_NE(fox, objects.end());
    (*fox)->setValueForKey("title", std::string("Ében"));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    drainMainQueue();
    EXPECT_FALSE(watched.front().recorder->events.empty());
    expectListed({"apple", "Eagle", "Ében", "éclair", "Émile", "Zulu"});

    // Renamed by another context into the batch of the first titles.
    ASSERT_TRUE(backgroundSave([](const auto& local) {
        NSFetchRequest r("Book");
        r.setPredicate(NSKeyPath("title") == std::string("Zulu"));
        auto found = local->executeFetchRequest(r);
        // This ASSERT can only end the lambda; a mismatch still fails the test.
        ASSERT_EQ(found.size(), 1u);
        found[0]->setValueForKey("title", std::string("Äpple"));
    }));
    drainMainQueue();
    EXPECT_FALSE(watched.front().recorder->events.empty());
    // "Zulu" is gone, and "Äpple" comes right after "apple", inside the batch of the first two
    // titles.
    expectListed({"apple", "Äpple", "Eagle", "Ében", "éclair", "Émile"});
}

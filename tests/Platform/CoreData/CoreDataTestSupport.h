/*
 * Test fixtures for the Core Data layer. CoreDataTest builds an auto-migrating SQLite store of
 * StoreTestModel in the sandbox before each test and cleans the stack up afterwards. Its helpers
 * insert books and authors, fetch with optional predicate, sort and context, and turn results into
 * comparable title lists. They also read single values straight from the store file through a
 * separate SQLite connection. RecordingDelegate turns fetched-results-controller callbacks into
 * text lines, so a whole report can be compared as one vector. SetUp must run first, since it sets
 * `path` and the default model that the helpers rely on.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Support/BackgroundSave.h"
#include "Support/PlovixTest.h"
#include "Support/StoreTestModel.h"

// A fresh store of the test model in the sandbox.
class CoreDataTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        // `sql` and `reopen` both use this same file path, so they see the store this fixture
        // created.
        path = sandbox() + "/store/Test.sqlite";
        // The model is set before the stack is built, so the store is opened with the test
        // entities.
        MagicalRecord::setDefaultModel(StoreTestModel());
        // The setup call returns an optional error. A value present is a fatal failure, and the
        // test body is then skipped.
        ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path).has_value());
    }
    void TearDown() override {
        // This is the reverse of SetUp's order: the Core Data stack is cleaned up before the base
        // fixture's own teardown.
        MagicalRecord::cleanUp();
        PlovixTest::TearDown();
    }
    void reopen() {
        // The old stack is closed before a new one is built over the same file. Later fetches then
        // go through a fresh stack reading what was saved.
        MagicalRecord::cleanUp();
        ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path).has_value());
    }

public:
    // Also for child processes, which have no fixture.
    static std::shared_ptr<NSManagedObject> book(const std::shared_ptr<NSManagedObjectContext>& c, std::string title,
                                                 std::int64_t year, std::shared_ptr<NSManagedObject> author = nullptr) {
        auto b = c->insertNewObjectForEntityForName("Book");
        b->setValueForKey("title", std::move(title));
        b->setValueForKey("year", year);
        // The author is stored by object ID rather than as the object. With a null author the
        // relationship is simply left unset.
        if (author) b->setValueForKey("author", author->objectID());
        return b;
    }

protected:
    static std::shared_ptr<NSManagedObject> author(const std::shared_ptr<NSManagedObjectContext>& c, std::string name) {
        auto a = c->insertNewObjectForEntityForName("Author");
        a->setValueForKey("name", std::move(name));
        return a;
    }
    // Runs a background save and waits for its completion on the main queue.
    bool backgroundSave(MagicalRecord::SaveBlock block, std::optional<NSError>* error = nullptr) {
        return saveInBackgroundAndWait(std::move(block), error);
    }
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<NSManagedObject>>& objects,
                                           const std::string& key = "title") {
        std::vector<std::string> out;
        for (const auto& o : objects) {
            auto v = o->valueForKey(key);
            // A missing or non-string value becomes "<nil>", so books with a nil title can appear
            // in expected vectors.
            out.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<nil>");
        }
        return out;
    }
    std::vector<std::shared_ptr<NSManagedObject>> fetch(const std::string& entity, NSPredicate predicate = {},
                                                        std::vector<NSSortDescriptor> sort = {},
                                                        std::shared_ptr<NSManagedObjectContext> context = nullptr) {
        NSFetchRequest r(entity);
        r.setPredicate(std::move(predicate));
        r.setSortDescriptors(std::move(sort));
        std::optional<NSError> error;
        // A null context falls back to the default context. The empty predicate and sort defaults
        // leave the request unfiltered and unsorted.
        auto out = (context ? context : MR_defaultContext())->executeFetchRequest(r, &error);
        // A fetch error is a non-fatal failure that prints its description. The result is still
        // returned to the caller.
        EXPECT_FALSE(error.has_value()) << (error ? error->localizedDescription() : "");
        return out;
    }
    // One value from the file itself, read with a separate connection.
    std::string sql(const std::string& query) const {
        sqlite3* db = nullptr;
        // A read-only connection of its own sees only what has reached the file, not unsaved
        // context state.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "<null>";
            else if (rc == SQLITE_DONE)
                out = "<none>";
        }
        // Finalize and close run on every path. SQLite treats finalizing a null statement as a
        // no-op.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::string path;
};

// Records every report of a fetched-results controller as one line; objects
// go by `name` (their title unless set).
class RecordingDelegate : public NSFetchedResultsControllerDelegate {
public:
    // Lines are kept in callback order. Tests clear this vector between steps to check each report
    // separately.
    std::vector<std::string> events;
    // The default names an object by its title, or "?" when the title is not a string.
    std::function<std::string(const NSManagedObject&)> name = [](const NSManagedObject& o) {
        auto title = o.valueForKey("title");
        return std::holds_alternative<std::string>(title) ? std::get<std::string>(title) : std::string("?");
    };
    void controllerWillChangeContent(NSFetchedResultsController&) override { events.push_back("will"); }
    void controllerDidChangeObject(NSFetchedResultsController&, const std::shared_ptr<NSManagedObject>& o,
                                   std::optional<NSIndexPath> from, NSFetchedResultsChangeType type,
                                   std::optional<NSIndexPath> to) override {
        // The change type's integer value indexes this table, with 1 to 4 giving insert, delete,
        // move and update.
        static const char* names[] = {"", "insert", "delete", "move", "update"};
        // A line reads, for example, "move AA 1.1 0.0": type, name, old path, new path.
        events.push_back(
            fmt::format("{} {} {} {}", names[static_cast<int>(type)], name(*o), pathText(from), pathText(to)));
    }
    void controllerDidChangeSection(NSFetchedResultsController&, const NSFetchedResultsSectionInfo& info,
                                    std::size_t index, NSFetchedResultsChangeType type) override {
        // Any section change type other than Insert prints as "delete".
        events.push_back(fmt::format(
            "section {} {} {}", type == NSFetchedResultsChangeType::Insert ? "insert" : "delete", info.name(), index));
    }
    void controllerDidChangeContent(NSFetchedResultsController&) override { events.push_back("did"); }
    // "section.row", or "-" for none.
    static std::string pathText(const std::optional<NSIndexPath>& p) {
        // NSIndexPath{1, 0} gives "1.0"; an empty optional gives "-".
        return p ? fmt::format("{}.{}", p->section, p->row) : "-";
    }
};

// Background save contexts used for one save, and saves given up when the
// program ends.
#include <atomic>
#include <chrono>
#include <thread>

#include "CoreDataTestSupport.h"

namespace {

// Runs a save that the program's end may abandon; waits for its completion.
bool abandonableSave(MagicalRecord::SaveBlock block, std::optional<NSError>* error = nullptr) {
    bool done = false, ok = false;
    MagicalRecord::saveWithBlockAbandonedAtExit(std::move(block), [&](bool success, std::optional<NSError> e) {
        ok = success;
        if (error) *error = std::move(e);
        done = true;
    });
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 20));
    return ok;
}

}  // namespace

TEST_F(CoreDataTest, OneSaveContextHandsItsNewObjectsToTheStore) {
    std::shared_ptr<NSManagedObject> kept;
    ASSERT_TRUE(backgroundSave([&](const auto& local) {
        auto a = author(local, "Ann");
        kept = book(local, "First", 1999, a);
        book(local, "Second", 2001, a);
        // Objects it fetches or changes after inserting read their own values.
        EXPECT_EQ(std::get<std::string>(kept->valueForKey("title")), "First");
        kept->setValueForKey("year", 2000);
    }));
    EXPECT_EQ(titles(fetch("Book", {}, {NSSortDescriptor("title", true)})),
              (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(sql("SELECT group_concat(year) FROM (SELECT year FROM Book ORDER BY title)"), "2000,2001");
    EXPECT_EQ(sql("SELECT count(*) FROM Book JOIN Author ON Book.author = Author.Z_PK"), "2");
    // An object kept past the save is left without values, never dangling.
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isInvalidated());
    EXPECT_TRUE(isNil(kept->valueForKey("title")));
    kept->setValueForKey("title", std::string("ignored"));
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE title = 'ignored'"), "0");

    // A failed save (a full disk) writes nothing, and the next one works.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(std::stoll(sql("PRAGMA page_count")));
    std::optional<NSError> error;
    EXPECT_FALSE(backgroundSave(
        [](const auto& local) {
            for (int i = 0; i < 2000; ++i) book(local, std::string(200, 'x'), i);
        },
        &error));
    EXPECT_TRUE(error.has_value());
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    EXPECT_TRUE(backgroundSave([](const auto& local) { book(local, "Third", 2002); }));
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "3");
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
}

TEST_F(CoreDataTest, SavesAbandonedAtExitWriteNothingWhileOrdinarySavesStillRun) {
    ASSERT_TRUE(abandonableSave([](const auto& local) { book(local, "Before", 1); }));

    // The running save is given up while its block works; the block sees it.
    std::atomic<bool> inBlock{false}, abandoned{false};
    bool sawAbandon = false, done = false, ok = true;
    std::optional<NSError> error;
    MagicalRecord::saveWithBlockAbandonedAtExit(
        [&](const auto& local) {
            for (int i = 0; i < 500; ++i) book(local, "Lost", i);
            inBlock = true;
            while (!abandoned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawAbandon = MagicalRecord::savesAbandonedForExit();
        },
        [&](bool success, std::optional<NSError> e) {
            ok = success;
            error = std::move(e);
            done = true;
        });
    while (!inBlock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MagicalRecord::abandonSavesForExit();
    abandoned = true;
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(sawAbandon);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, NSPersistentStoreSaveError);

    // Later ones do not run; ordinary saves (a user's own data) still do.
    bool ran = false;
    EXPECT_FALSE(abandonableSave([&](const auto&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(backgroundSave([](const auto& local) { book(local, "Ordinary", 2); }));
    EXPECT_EQ(sql("SELECT group_concat(title) FROM (SELECT title FROM Book ORDER BY year)"), "Before,Ordinary");
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");

    // The next start saves again.
    reopen();
    EXPECT_FALSE(MagicalRecord::savesAbandonedForExit());
    EXPECT_TRUE(abandonableSave([](const auto& local) { book(local, "After", 3); }));
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "3");
}

// The flag is read while the rows are written: a commit under way stops and
// rolls back.
TEST_F(CoreDataTest, CommitOfAnAbandonedContextRollsBack) {
    std::atomic<bool> abandon{false};
    auto local = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                           MR_rootSavingContext());
    local->setConfinedToOneSave(&abandon);
    for (int i = 0; i < 100; ++i) book(local, "Row", i);
    abandon = true;
    std::optional<NSError> error;
    EXPECT_FALSE(local->save(&error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "0");
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
    // The objects kept their values: nothing of the save went anywhere.
    EXPECT_TRUE(local->hasChanges());
    ASSERT_FALSE(local->insertedObjects().empty());
    EXPECT_EQ(std::get<std::string>(local->insertedObjects().front()->valueForKey("title")), "Row");
}

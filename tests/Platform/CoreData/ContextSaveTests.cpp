/*
 * Exercises the save paths of a MagicalRecord-style Core Data stack. A background save runs its
 * block on a private context under the root saving context, and its completion runs on the main
 * thread. The default context saves straight into the SQLite file, while per-thread and MR_context
 * children save into the default context. Each test builds rows with the fixture's helpers, saves
 * through one of these paths and then checks what the default context holds and what sql reads
 * from the file. The tests also cover merges, per-attribute writes, serial ordering of background
 * saves, rollback, restart and nullifying delete rules.
 */
#include <atomic>
#include <thread>

#include "CoreDataTestSupport.h"
#include "Foundation/NSOperationQueue.h"

TEST_F(CoreDataTest, BackgroundSaveReachesTheFileAndTheDefaultContextBeforeItsCompletion) {
    std::optional<NSError> error;
    bool mergedBeforeCompletion = false;
    bool done = false;
    bool calledOnMain = false;
    MagicalRecord::saveWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& local) {
            EXPECT_FALSE(NSThreadIsMainThread());
            // The block's context must hang directly under the root saving context, not under the
            // default context, so its save reaches the file without passing through the main
            // thread.
            EXPECT_EQ(local->parentContext(), MR_rootSavingContext());
            book(local, "Background", 2020);
        },
        [&](bool ok, std::optional<NSError> e) {
            calledOnMain = NSThreadIsMainThread();
            // This is read inside the completion, not after runUntil, so it proves the merged row
            // is already visible when the completion starts.
            mergedBeforeCompletion = ok && !e && fetch("Book").size() == 1;
            done = true;
        });
    // The completion is expected on the main thread, which is the thread running this test, so the
    // test spins with runUntil rather than blocking on the flag.
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(calledOnMain);
    EXPECT_TRUE(mergedBeforeCompletion);
    EXPECT_EQ(sql("SELECT title FROM Book"), "Background");
}

TEST_F(CoreDataTest, MergeRefreshesObjectsTheDefaultContextHoldsAndForgetsDeletedOnes) {
    auto main = MR_defaultContext();
    auto keep = book(main, "Keep", 1);
    auto gone = book(main, "Gone", 2);
    // Both books must be in the file before the background save so that the local context can find
    // them by ID.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // An unsaved edit of another attribute survives the merge.
    keep->setValueForKey("title", std::string("Kept locally"));
    ASSERT_TRUE(backgroundSave([&](const auto& local) {
        // MR_inContext finds the same row in the background context. Editing only year leaves
        // title free for the unsaved main-context edit to keep.
        MR_inContext(keep, local)->setValueForKey("year", 100);
        MR_deleteInContext(gone, local);
    }));
    EXPECT_EQ(std::get<std::int64_t>(keep->valueForKey("year")), 100);
    EXPECT_EQ(std::get<std::string>(keep->valueForKey("title")), "Kept locally");
    // After the merge, the deleted object is both invalidated and unregistered, so a lookup by its
    // ID returns null.
    EXPECT_TRUE(gone->isInvalidated());
    EXPECT_EQ(main->objectWithID(gone->objectID()), nullptr);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // Saving main afterwards writes the kept local title together with the merged year, so neither
    // side's attribute is lost.
    EXPECT_EQ(sql("SELECT title || '/' || year FROM Book"), "Kept locally/100");

    // Saves that change or insert more rows than the context holds refresh
    // the rows it holds all the same.
    ASSERT_TRUE(backgroundSave([&](const auto& local) {
        for (int i = 0; i < 5; ++i) book(local, "Other " + std::to_string(i), i);
    }));
    // This updates every stored row, keep plus the five "Other" books, which makes six, and adds
    // "One more" with year 3. That is why exactly six rows end with year 300.
    ASSERT_TRUE(backgroundSave([&](const auto& local) {
        for (auto& b : fetch("Book", {}, {}, local)) b->setValueForKey("year", 300);
        book(local, "One more", 3);
    }));
    // keep is still the default context's original object, so year 300 shows that the refresh
    // reached a row the second save only updated.
    EXPECT_EQ(std::get<std::int64_t>(keep->valueForKey("year")), 300);
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE year = 300"), "6");
}

// Two contexts change different attributes of one row: each save writes only its own.
TEST_F(CoreDataTest, SavesWriteOnlyChangedAttributes) {
    auto main = MR_defaultContext();
    auto b = book(main, "Shared", 1);
    b->setValueForKey("price", 1.0);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // Both contexts sit directly under the root saving context, so neither sees the other's
    // unsaved edits.
    auto first = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                           MR_rootSavingContext());
    auto second = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                            MR_rootSavingContext());
    auto inFirst = first->objectWithID(b->objectID());
    auto inSecond = second->objectWithID(b->objectID());
    inFirst->setValueForKey("year", 2);
    inSecond->setValueForKey("price", 3.5);
    ASSERT_TRUE(first->save());
    ASSERT_TRUE(second->save());
    // Each save wrote only its own attribute: year from first, price from second, and title from
    // the original save.
    EXPECT_EQ(sql("SELECT year || '/' || price || '/' || title FROM Book"), "2/3.5/Shared");
    // Last writer wins per attribute.
    inFirst->setValueForKey("price", 7.0);
    ASSERT_TRUE(first->save());
    // SQLite renders the stored real 7.0 as "7.0", while year stays 2 because first's earlier year
    // change was already saved.
    EXPECT_EQ(sql("SELECT year || '/' || price FROM Book"), "2/7.0");
    // Setting a value equal to the stored one is no change at all.
    second->refreshObject(inSecond, false);
    EXPECT_EQ(std::get<std::int64_t>(inSecond->valueForKey("year")), 2);
    inSecond->setValueForKey("year", 2);
    // Since 2 equals the refreshed value, the set leaves the context clean.
    EXPECT_FALSE(second->hasChanges());
}

TEST_F(CoreDataTest, DefaultContextSaveReachesTheFileAtOnce) {
    book(MR_defaultContext(), "Durable", 7);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    EXPECT_EQ(sql("SELECT title FROM Book"), "Durable");
}

TEST_F(CoreDataTest, ThreadContextsAndPrivateChildrenSaveThroughTheDefaultContext) {
    auto main = MR_defaultContext();
    // On the main thread, the thread context is the default context itself.
    EXPECT_EQ(MR_contextForCurrentThread(), main);
    std::atomic<bool> finished{false};
    std::shared_ptr<NSManagedObjectContext> first, second;
    bool saved = false;
    std::thread worker([&] {
        first = MR_contextForCurrentThread();
        second = MR_contextForCurrentThread();
        book(first, "From a worker", 3);
        saved = MR_saveToPersistentStoreAndWait(first);  // waits for the main thread to take it
        finished = true;
    });
    // The worker's save needs the main thread, so the main thread keeps spinning until the worker
    // reports it is finished, and only then joins it.
    ASSERT_TRUE(runUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->parentContext(), main);
    EXPECT_EQ(sql("SELECT title FROM Book"), "From a worker");
    // No pending changes in the default context means the worker's save went on from the default
    // context into the file.
    EXPECT_FALSE(main->hasChanges());
    EXPECT_EQ(titles(fetch("Book")), std::vector<std::string>{"From a worker"});

    // A private child saved only into the default context stays out of the file until the default context saves.
    auto child = MR_context();
    EXPECT_EQ(child->parentContext(), main);
    book(child, "Child", 4);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(child));
    EXPECT_TRUE(main->hasChanges());
    // Only the worker's book is in the file; "Child" so far lives only in the default context.
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "1");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "2");
}

TEST_F(CoreDataTest, BackgroundSavesRunOneAtATimeInOrder) {
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::vector<int> order;
    int completions = 0;
    // Six saves are queued back to back from the main thread without waiting, so any overlap or
    // reordering in the background queue would show.
    for (int i = 0; i < 6; ++i) {
        MagicalRecord::saveWithBlock(
            [&, i](const auto& local) {
                int now = ++running;
                // This records the highest number of blocks seen running at the same time.
                maxRunning = std::max(maxRunning.load(), now);
                // Fetch-or-create: without serial saves two blocks would both create.
                NSFetchRequest r("Author");
                r.setPredicate(NSKeyPath("name") == "Only");
                auto found = local->executeFetchRequest(r);
                auto a = found.empty() ? author(local, "Only") : found.front();
                book(local, "Book " + std::to_string(i), i, a);
                // The pause widens the window in which a second block could start, so a parallel
                // run would push maxRunning above 1.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
            },
            [&, i](bool ok, std::optional<NSError>) {
                EXPECT_TRUE(ok);
                order.push_back(i);
                ++completions;
            });
    }
    ASSERT_TRUE(runUntil([&] { return completions == 6; }));
    EXPECT_EQ(maxRunning.load(), 1);
    // Completions must arrive in the order the saves were queued.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // One author row means each block's fetch saw the author saved by the block before it.
    EXPECT_EQ(sql("SELECT count(*) FROM Author"), "1");
    EXPECT_EQ(sql("SELECT count(DISTINCT author) FROM Book"), "1");
}

TEST_F(CoreDataTest, RollbackAndRefreshDropUnsavedChanges) {
    auto main = MR_defaultContext();
    auto b = book(main, "Stable", 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    b->setValueForKey("year", 5);
    auto extra = book(main, "Extra", 2);
    // Rollback drops both the unsaved year edit and the unsaved insert of "Extra".
    main->rollback();
    EXPECT_FALSE(main->hasChanges());
    EXPECT_EQ(std::get<std::int64_t>(b->valueForKey("year")), 1);
    EXPECT_EQ(titles(fetch("Book")), std::vector<std::string>{"Stable"});
    b->setValueForKey("year", 9);
    // Refreshing without merging discards just this object's unsaved edit and leaves the context
    // with no changes.
    main->refreshObject(b, false);
    EXPECT_EQ(std::get<std::int64_t>(b->valueForKey("year")), 1);
    EXPECT_FALSE(main->hasChanges());
}

TEST_F(CoreDataTest, RestartTearsTheStackDownAndKeepsTheFile) {
    book(MR_defaultContext(), "Before restart", 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    // restart comes from the fixture; the file at path must outlive it, since the book is read
    // back after setting up again.
    restart();
    EXPECT_FALSE(MagicalRecord::isStackSetUp());
    ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path));
    EXPECT_EQ(titles(fetch("Book")), std::vector<std::string>{"Before restart"});
    std::optional<NSError> error;
    // With the stack cleaned up, a background save cannot run; its completion must still be
    // called, with ok false and an error.
    MagicalRecord::cleanUp();
    bool done = false;
    MagicalRecord::saveWithBlock([](const auto&) {},
                                 [&](bool ok, std::optional<NSError> e) {
                                     EXPECT_FALSE(ok);
                                     error = e;
                                     done = true;
                                 });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(error.has_value());
}

// Links to an object deleted in the same save are dropped, as the delete rule says, and the save succeeds.
TEST_F(CoreDataTest, RelationshipsToObjectsDeletedInTheSameSaveAreNullified) {
    // stored reaches the file first, while neverSaved, the tag and both books are new in the final
    // save.
    auto main = MR_defaultContext();
    auto stored = author(main, "Stored");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    auto neverSaved = author(main, "Never saved");
    auto tag = main->insertNewObjectForEntityForName("Tag");
    auto b1 = book(main, "Points at a new author", 1, neverSaved);
    auto b2 = book(main, "Points at a stored author", 2, stored);
    b1->addObjectToRelationship("tags", tag);
    main->deleteObject(neverSaved);
    main->deleteObject(stored);
    main->deleteObject(tag);
    // The save must succeed even though it inserts links to objects it deletes in the same save.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // Both books lose their author. b1's author never reached the file, and b2's stored author is
    // removed with its link nulled.
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE author IS NULL"), "2");
    EXPECT_EQ(sql("SELECT count(*) FROM Author"), "0");
    // The join table for the tags relationship gets no row for the deleted tag.
    EXPECT_EQ(sql("SELECT count(*) FROM Z_Book_tags"), "0");
    EXPECT_EQ(b2->objectForRelationship("author"), nullptr);
    EXPECT_TRUE(b1->objectsForRelationship("tags").empty());
}

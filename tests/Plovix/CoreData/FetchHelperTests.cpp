/*
 * Tests the fetch helpers against a store fixture: fetching one object, fetching or creating one,
 * and building fetched results controllers, flat or grouped into sections. Each test makes rows in
 * the default context with the fixture's makers and saves them, then calls a helper, sometimes
 * from another thread or inside background saves. Results are checked on the returned objects, on
 * controller sections, with the fixture's raw SQL and in its captured log.
 */
#include <atomic>
#include <thread>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Categories/NSManagedObject+FetchedResultsController.h"
#include "CoreData/Categories/NSManagedObject+GroupByDescriptors.h"
#include "Support/StoreFixture.h"

using FetchHelperTest = StoreFixture;

TEST_F(FetchHelperTest, FetchOneAnswersTheFirstMatchOrNothing) {
    auto main = MR_defaultContext();
    makeArtwork(main, 0, 1, "One");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    EXPECT_EQ(fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 1)->title(), "One");
    // No match gives a null pointer, not an error or a new object.
    EXPECT_EQ(fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 2), nullptr);
    // Off the main thread the variant without a context reads the thread's own context.
    bool found = false, inThreadContext = false;
    // The thread is joined before the checks, so plain bools can carry its results back.
    std::thread([&] {
        auto a = fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 1);
        found = a && a->title() == "One";
        // The thread's context must be a child of the main context, which is why the row saved
        // there is visible from the thread.
        inThreadContext = a && a->managedObjectContext() == MR_contextForCurrentThread() &&
                          a->managedObjectContext()->parentContext() == main;
    }).join();
    EXPECT_TRUE(found);
    EXPECT_TRUE(inThreadContext);
}

TEST_F(FetchHelperTest, FetchOrCreateSeesTheContextsUnsavedObjects) {
    auto main = MR_defaultContext();
    auto pred = NSKeyPath("remoteId") == 7 && NSKeyPath("type") == 1;
    // Nothing matches yet, so this creates a new object in main; its attributes stay unset.
    auto first = fetchOrCreateOneObjectWithPredicate<ArtworkEntity>(pred, main);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->remoteId().has_value());  // the caller sets the identity
    first->setRemoteId(7);
    first->setType(1);
    // Called without a context on the main thread, the helper finds the unsaved object, so its
    // lookup includes the context's pending changes, not just the store.
    EXPECT_EQ(fetchOrCreateOneObjectWithPredicate<ArtworkEntity>(pred), first);
    // Two contexts each create their own: the store enforces no uniqueness.
    auto contextA = MR_context(), contextB = MR_context();
    // Each fresh context is blind to the other's unsaved object, so both create one and the store
    // ends up with two rows.
    auto a = fetchOrCreateOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == 4, contextA);
    auto b = fetchOrCreateOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == 4, contextB);
    a->setRemoteId(4);
    b->setRemoteId(4);
    ASSERT_TRUE(MR_saveToPersistentStoreAndWait(contextA));
    ASSERT_TRUE(MR_saveToPersistentStoreAndWait(contextB));
    EXPECT_EQ(sql("SELECT count(*) FROM CategoryEntity WHERE remoteId = 4"), "2");
}

// Background saves run one at a time, so overlapping imports of one title make one object.
TEST_F(FetchHelperTest, OverlappingBackgroundImportsOfOneTitleCreateItOnce) {
    // Counted only by the completion callbacks; the wait below ends once all eight have run.
    int completions = 0;
    for (int i = 0; i < 8; ++i) {
        MagicalRecord::saveWithBlock(
            [i](const std::shared_ptr<NSManagedObjectContext>& local) {
                auto a = fetchOrCreateOneObjectWithPredicate<ArtworkEntity>(
                    NSKeyPath("remoteId") == 100 && NSKeyPath("type") == 0, local);
                a->setRemoteId(100);
                a->setType(0);
                a->setTitle("Import " + std::to_string(i));
                // The pause stretches each block so that unserialised saves would overlap and
                // create duplicates.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            [&](bool ok, std::optional<NSError>) {
                EXPECT_TRUE(ok);
                ++completions;
            });
    }
    ASSERT_TRUE(runUntil([&] { return completions == 8; }));
    EXPECT_EQ(sql("SELECT count(*) FROM ArtworkEntity"), "1");
    // The last block's title survives, so the blocks ran and saved in the order they were
    // submitted.
    EXPECT_EQ(sql("SELECT title FROM ArtworkEntity"), "Import 7");
    EXPECT_EQ(MR_findAllInContext<ArtworkEntity>(MR_defaultContext()).size(), 1u);
}

TEST_F(FetchHelperTest, NewControllerIsOverTheDefaultContextWithItsFirstFetchDone) {
    auto main = MR_defaultContext();
    makeArtwork(main, 0, 1, "B");
    makeArtwork(main, 0, 2, "A");
    makeArtwork(main, 1, 3, "Show");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // With no section key path, the controller has a single section.
    auto controller = newFetchedResultsControllerWithPredicate<ArtworkEntity>(NSKeyPath("type") == 0, std::nullopt,
                                                                              NSSortDescriptor("title", true));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->managedObjectContext(), main);
    // The helper sets a batch size of 20 on the request.
    EXPECT_EQ(controller->fetchRequest().fetchBatchSize(), 20u);
    ASSERT_EQ(controller->sections().size(), 1u);
    ASSERT_EQ(controller->fetchedObjects().size(), 2u);
    // The ascending title sort puts "A" before "B"; the type 1 artwork is excluded by the
    // predicate.
    EXPECT_EQ(std::dynamic_pointer_cast<ArtworkEntity>(controller->fetchedObjects()[0])->title(), "A");
    EXPECT_FALSE(controller->cacheName().has_value());
    // An empty predicate matches all three artworks; sorting by type first groups them into
    // sections named "0" and "1".
    auto sectioned = newFetchedResultsControllerWithPredicate<ArtworkEntity>(
        NSPredicate(), std::string("type"), std::vector<NSSortDescriptor>{{"type", true}, {"title", false}});
    ASSERT_EQ(sectioned->sections().size(), 2u);
    EXPECT_EQ(sectioned->sections()[0].name(), "0");
    EXPECT_EQ(sectioned->sections()[1].name(), "1");
}

TEST_F(FetchHelperTest, FailedFirstFetchLogsAndLeavesTheControllerEmpty) {
    log.clear();
    // A predicate on a key the entity lacks makes the first fetch fail, yet the helper still
    // returns a controller.
    auto controller = newFetchedResultsControllerWithPredicate<ArtworkEntity>(NSKeyPath("nosuchkey") == 1, std::nullopt,
                                                                              NSSortDescriptor("title", true));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->fetchedObjects().empty());
    bool found = false;
    // rfind with position 0 checks whether the line starts with the prefix.
    for (const auto& line : log.lines())
        if (line.rfind("Unresolved error ", 0) == 0 && line.find("nosuchkey") != std::string::npos) found = true;
    EXPECT_TRUE(found);
}

namespace {
struct CountingDelegate : NSFetchedResultsControllerDelegate {
    int changes = 0;
    void controllerDidChangeContent(NSFetchedResultsController&) override { ++changes; }
};
}  // namespace

TEST_F(FetchHelperTest, GroupedControllerHasItsDelegateAndSections) {
    auto main = MR_defaultContext();
    auto a = makeArtwork(main, 1, 1, "Show");
    auto unit = makeUnit(makeGroup(a, 1), 1);
    // Ids 1 and 3 share a title, so the three downloaded languages form two sections; language 4
    // is not downloaded and is filtered out.
    for (auto [id, title] :
         {std::pair{1, "Show - Season 1"}, std::pair{2, "Show - Season 2"}, std::pair{3, "Show - Season 1"}}) {
        auto l = makeLanguage(unit, id);
        l->setIsDownloaded(true);
        l->setDownloadedGroupTitle(title);
    }
    makeLanguage(unit, 4);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    auto delegate = std::make_shared<CountingDelegate>();
    auto controller = fetchAllGroupedBy<LanguageEntity>("downloadedGroupTitle", NSKeyPath("isDownloaded") == true,
                                                        {{"downloadedGroupTitle", true}, {"remoteId", true}}, delegate);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->delegate(), delegate);
    EXPECT_EQ(controller->managedObjectContext(), main);
    EXPECT_EQ(controller->fetchRequest().fetchBatchSize(), 20u);
    ASSERT_EQ(controller->sections().size(), 2u);
    EXPECT_EQ(controller->sections()[0].name(), "Show - Season 1");
    EXPECT_EQ(controller->sections()[0].numberOfObjects(), 2u);
    // A download completing elsewhere shows up.
    ASSERT_TRUE(backgroundSave([&](const auto& local) {
        auto l = MR_findFirstByAttribute<LanguageEntity>("remoteId", 4, local);
        l->setIsDownloaded(true);
        l->setDownloadedGroupTitle("Show - Season 3");
    }));
    // The background save reaches the controller as exactly one content change, and it adds a
    // third section for Season 3.
    EXPECT_EQ(delegate->changes, 1);
    EXPECT_EQ(controller->sections().size(), 3u);
    // Without a predicate every object counts; a failed fetch goes to the layer's log.
    EXPECT_EQ(
        fetchAllGroupedBy<LanguageEntity>("remoteId", std::nullopt, {{"remoteId", true}}, {})->fetchedObjects().size(),
        4u);
    log.clear();
    // Grouping by a missing key fails the fetch; this helper logs with a different prefix from the
    // flat helper's "Unresolved error".
    auto bad = fetchAllGroupedBy<LanguageEntity>("nokey", std::nullopt, {{"remoteId", true}}, {});
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->fetchedObjects().empty());
    EXPECT_TRUE(log.contains("[MagicalRecord] Error:"));
}

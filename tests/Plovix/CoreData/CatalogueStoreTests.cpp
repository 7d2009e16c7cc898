/*
 * Tests the catalogue's SQLite-backed Core Data store through the MagicalRecord helpers. They
 * cover where the file lives, its WAL journal and indexes, default values, every attribute
 * surviving a reopen, the context tree and the find/create/delete calls. They also check that a
 * worker context's save reaches a fetched results controller, that a failed background save
 * reports its error, and that a save survives SIGKILL. For the kill test, the parent saves,
 * releases its stack with MagicalRecord::cleanUp and spawns the "favourite-keeper" role registered
 * below. After the kill it opens the store again with setupPlovixStore.
 */
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>

#include "Categories/NSBundle+AppInfo.h"
#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Support/ChildProcess.h"
#include "Support/StoreFixture.h"

using CatalogueEntityStoreTest = StoreFixture;

namespace {
// Args: the store, a title's remote id. Adds the title to the favourites,
// says so with one byte on standard output, and waits to be killed.
const ChildRoleRegistration kFavouriteKeeper("favourite-keeper", [](const std::vector<std::string>& args) {
    // Exactly two arguments are required. Each failing step returns its own code (9, 2, 3, 4), so
    // the parent's exit status shows where the child stopped.
    if (args.size() != 2) return 9;
    // The child opens the store by itself at the path it is given, so it registers the entity
    // classes and the model before setup.
    registerPlovixEntityClasses();
    MagicalRecord::setDefaultModel(PlovixManagedObjectModel());
    // A non-empty result means setup failed, matching the parent's check that setupPlovixStore
    // returns nothing.
    if (MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(args[0])) return 2;
    // std::stoll throws if the id argument is not a number.
    auto mine = MR_findFirstByAttribute<ArtworkEntity>("remoteId", std::stoll(args[1]), MR_defaultContext());
    if (!mine) return 3;
    // addToFavorites saves at once, so the favourite is already in the store before the byte below
    // tells the parent to kill.
    mine->addToFavorites();
    char c = 1;
    if (write(STDOUT_FILENO, &c, 1) != 1) return 4;
    // pause blocks until a signal arrives; under the parent's SIGKILL the process ends here
    // without any cleanup.
    pause();
    return 0;
});
}  // namespace

// Checks the path, then saves one title so that the database file and its -wal and -shm companions
// exist.
TEST_F(CatalogueEntityStoreTest, StoreFileLivesInTheApplicationFolderWithItsCompanions) {
    EXPECT_EQ(PlovixStorePath(), userPath(NSBundle::mainBundle()) + "/Plovix3.sqlite");
    makeArtwork(MR_defaultContext(), 0, 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(PlovixStorePath() + "-wal"));
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(PlovixStorePath() + "-shm"));
    // The sql helper returns the first value as text, so WAL mode reads back as "wal".
    EXPECT_EQ(sql("PRAGMA journal_mode"), "wal");
    // Each named index must appear exactly once in sqlite_master; the streamed name tells which
    // one failed.
    for (const char* index :
         {"ArtworkEntity_type_remoteId", "CategoryEntity_remoteId", "VideoGroupEntity_artwork_number",
          "VideoUnitEntity_videoGroup_number", "VideoUnitEntity_videoGroup_remoteId",
          "LanguageEntity_videoUnit_remoteId", "QualityEntity_language_grade", "DownloadEntity_languageId_artworkType"})
        EXPECT_EQ(
            sql(std::string("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '") + index + "'"), "1")
            << index;
}

// A fresh title reports viewedGroupNumber -1 rather than empty, and activeGroupNumber falls back
// to seasonsCount while the viewed group is -1 (5 gives 5).
TEST_F(CatalogueEntityStoreTest, NewTitleHasNoViewedGroupAndEveryOtherAttributeEmpty) {
    auto a = MR_createInContext<ArtworkEntity>(MR_defaultContext());
    EXPECT_EQ(a->viewedGroupNumber(), -1);
    EXPECT_FALSE(a->remoteId() || a->type() || a->title() || a->isActive() || a->imdbRating() ||
                 a->addedToFavoriteDate());
    a->setSeasonsCount(5);
    EXPECT_EQ(a->activeGroupNumber(), 5);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    // Reopening shows that the -1 default is written to disk, not only held in memory.
    reopenStore();
    auto again = MR_findAllInContext<ArtworkEntity>(MR_defaultContext());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->viewedGroupNumber(), -1);
    EXPECT_FALSE(again[0]->title().has_value());
}

TEST_F(CatalogueEntityStoreTest, EveryAttributeKeepsItsValueAcrossARestart) {
    auto c = MR_defaultContext();
    auto a = makeArtwork(c, 1, 42, "Show");
    a->setPosterURL("http://p/1.jpg");
    a->setRating(7);
    a->setImdbRating(8.25f);
    a->setYear("2013");
    a->setHasZeroSeason(true);
    a->setSeasonsCount(4);
    a->setDesc("About");
    a->setRecommended("1,2");
    a->setTrailerId("t1");
    a->setBannerURL("http://b");
    a->setInFavorites(true);
    // The half second checks that the stored date keeps its fraction.
    a->setAddedToFavoriteDate(NSDate(1'700'000'123.5));
    a->setViewedGroupNumber(2);
    auto genre = MR_createInContext<CategoryEntity>(c);
    genre->setRemoteId(3);
    genre->setTitle("Drama");
    a->addCategoriesObject(genre);
    // The unit hangs from group 2 with number 7; both numbers are read back through the
    // relationships below.
    auto unit = makeUnit(makeGroup(a, 2), 7);
    unit->setRemoteId(9);
    unit->setTitle("Pilot");
    unit->setThumbURL("http://t");
    unit->setYear(2001);
    unit->setLanguagesStored(true);
    unit->setCurrentPlayback(0.5);
    unit->setInitialPlayback(0.99);
    auto lang = makeLanguage(unit, 77, "ru");
    lang->setVkLink("http://vk");
    lang->setIsDownloaded(true);
    lang->setDownloadedDate(NSDate(5));
    lang->setDownloadedQualityGrade(3);
    lang->setDownloadedGroupTitle("Show - Season 2");
    lang->setParseError(false);
    lang->setParseNetworkError(-1009);
    auto q = makeQuality(lang, 3);
    q->setDirectURL("http://v.mp4");
    q->setFileSize(3'072'000.0);
    q->setVideoSize("2.9 M");
    // A download record stands on its own, keyed by languageId and artworkType, the pair the
    // DownloadEntity index covers.
    auto d = MR_createInContext<DownloadEntity>(c);
    d->setLanguageId(77);
    d->setArtworkType(1);
    d->setCreateDate(NSDate(10));
    d->setFileURL("http://v.mp4");
    d->setFileSize(3'072'000.0);
    d->setQualityGrade(3);
    d->setTitle("Show");
    d->setSubtitle("Season 2");
    d->setThumbURL("http://p/1.jpg");
    d->setWaitingByLimit(true);
    d->setDownloadState(2);
    d->setStoredProgress(0.25);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    // c is fetched again so that every read below comes from the reopened stack rather than from
    // objects still in memory.
    reopenStore();
    c = MR_defaultContext();

    // Titles are looked up by remoteId together with type, since one id may belong to several
    // types.
    auto b = fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 42 && NSKeyPath("type") == 1, c);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title(), "Show");
    EXPECT_EQ(b->posterURL(), "http://p/1.jpg");
    // makeArtwork leaves a title active unless it is passed false, so isActive is true without a
    // setter call.
    EXPECT_EQ(b->isActive(), true);
    EXPECT_EQ(b->rating(), 7);
    EXPECT_EQ(b->imdbRating(), 8.25f);
    EXPECT_EQ(b->year(), "2013");
    EXPECT_EQ(b->hasZeroSeason(), true);
    EXPECT_EQ(b->seasonsCount(), 4);
    EXPECT_EQ(b->desc(), "About");
    EXPECT_EQ(b->recommended(), "1,2");
    EXPECT_EQ(b->trailerId(), "t1");
    EXPECT_EQ(b->bannerURL(), "http://b");
    EXPECT_EQ(b->inFavorites(), true);
    EXPECT_EQ(b->addedToFavoriteDate(), NSDate(1'700'000'123.5));
    EXPECT_EQ(b->viewedGroupNumber(), 2);
    ASSERT_EQ(b->categories().size(), 1u);
    // Walking back through the inverse relationship must reach the same object ID, so both sides
    // of the many-to-many link were stored.
    EXPECT_EQ(b->categories()[0]->artworks().at(0)->objectID(), b->objectID());
    ASSERT_EQ(b->videoGroups().size(), 1u);
    auto u = b->videoGroups()[0]->videoUnits().at(0);
    EXPECT_EQ(u->videoGroup()->artwork()->objectID(), b->objectID());
    EXPECT_EQ(u->number(), 7);
    EXPECT_EQ(u->remoteId(), 9);
    EXPECT_EQ(u->title(), "Pilot");
    EXPECT_EQ(u->thumbURL(), "http://t");
    EXPECT_EQ(u->year(), 2001);
    EXPECT_EQ(u->languagesStored(), true);
    EXPECT_EQ(u->currentPlayback(), 0.5);
    EXPECT_EQ(u->initialPlayback(), 0.99);
    auto l = u->languages().at(0);
    EXPECT_EQ(l->remoteId(), 77);
    EXPECT_EQ(l->vkLink(), "http://vk");
    EXPECT_EQ(l->isDownloaded(), true);
    EXPECT_EQ(l->downloadedDate(), NSDate(5));
    EXPECT_EQ(l->downloadedQualityGrade(), 3);
    EXPECT_EQ(l->downloadedGroupTitle(), "Show - Season 2");
    EXPECT_EQ(l->parseError(), false);
    EXPECT_EQ(l->parseNetworkError(), -1009);
    auto qq = l->qualities().at(0);
    EXPECT_EQ(qq->language()->objectID(), l->objectID());
    EXPECT_EQ(qq->directURL(), "http://v.mp4");
    EXPECT_EQ(qq->fileSize(), 3'072'000.0);
    EXPECT_EQ(qq->videoSize(), "2.9 M");
    auto dd =
        MR_findFirstWithPredicate<DownloadEntity>(NSKeyPath("languageId") == 77 && NSKeyPath("artworkType") == 1, c);
    ASSERT_TRUE(dd);
    EXPECT_EQ(dd->createDate(), NSDate(10));
    EXPECT_EQ(dd->fileURL(), "http://v.mp4");
    EXPECT_EQ(dd->fileSize(), 3'072'000.0);
    EXPECT_EQ(dd->qualityGrade(), 3);
    EXPECT_EQ(dd->title(), "Show");
    EXPECT_EQ(dd->subtitle(), "Season 2");
    EXPECT_EQ(dd->thumbURL(), "http://p/1.jpg");
    EXPECT_EQ(dd->waitingByLimit(), true);
    EXPECT_EQ(dd->downloadState(), 2);
    EXPECT_EQ(dd->storedProgress(), 0.25);
    // Clearing a value stores nil.
    dd->setSubtitle(std::nullopt);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    // The sql helper renders NULL as "<null>", which proves the cleared subtitle is stored as nil
    // and not as an empty string.
    EXPECT_EQ(sql("SELECT subtitle FROM DownloadEntity"), "<null>");
}

// Id 5 is used for a type 0 and a type 1 title; only the pair finds each one, and type 2 with the
// same id finds nothing.
TEST_F(CatalogueEntityStoreTest, TitlesOfDifferentTypesMayShareAnId) {
    auto c = MR_defaultContext();
    makeArtwork(c, 0, 5, "Movie");
    makeArtwork(c, 1, 5, "Show");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    for (auto [type, title] : {std::pair{0, "Movie"}, std::pair{1, "Show"}}) {
        auto a = fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 5 && NSKeyPath("type") == type, c);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->title(), title);
    }
    EXPECT_FALSE(fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == 5 && NSKeyPath("type") == 2, c));
}

// The contract of the persistence layer, operation by operation.
TEST_F(CatalogueEntityStoreTest, ContextsAreTheOnesTheApplicationExpects) {
    auto main = MR_defaultContext();
    ASSERT_TRUE(main);
    // The default context runs on the main queue as a child of the private-queue root saving
    // context.
    EXPECT_EQ(main->concurrencyType(), NSManagedObjectContextConcurrencyType::MainQueue);
    EXPECT_EQ(main->parentContext(), MR_rootSavingContext());
    EXPECT_EQ(MR_rootSavingContext()->concurrencyType(), NSManagedObjectContextConcurrencyType::PrivateQueue);
    // On the main thread, the per-thread context is the default context itself.
    EXPECT_EQ(MR_contextForCurrentThread(), main);
    std::shared_ptr<NSManagedObjectContext> workerContext;
    // A new thread gets its own context, whose parent is the default context.
    std::thread([&] { workerContext = MR_contextForCurrentThread(); }).join();
    ASSERT_TRUE(workerContext);
    EXPECT_NE(workerContext, main);
    EXPECT_EQ(workerContext->parentContext(), main);
    // MR_context makes a new child of the default context on each call, so two calls never return
    // the same context.
    auto fresh = MR_context();
    EXPECT_EQ(fresh->parentContext(), main);
    EXPECT_NE(MR_context(), fresh);
    EXPECT_EQ(MR_defaultBatchSize(), 20u);
    EXPECT_EQ(MR_requestAllInContext<ArtworkEntity>(main).entityName(), "ArtworkEntity");
    // A request for all objects carries the always-true predicate.
    EXPECT_TRUE(MR_requestAllInContext<ArtworkEntity>(main).predicate().isTruePredicate());
}

TEST_F(CatalogueEntityStoreTest, FindCreateDeleteAndTheSameObjectElsewhere) {
    auto main = MR_defaultContext();
    // The store starts empty, so the lookup gives null.
    EXPECT_FALSE(MR_findFirstWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == 1, main));
    // The categories are inserted as 3, 1, 2, so the descending sort below has to put 3 first by
    // sorting, not by insertion order.
    for (int i : {3, 1, 2}) {
        auto g = MR_createInContext<CategoryEntity>(main);
        g->setRemoteId(i);
        g->setTitle("G" + std::to_string(i));
    }
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    EXPECT_EQ(MR_findFirstByAttribute<CategoryEntity>("title", "G2", main)->remoteId(), 2);
    auto sorted = MR_findAllSortedBy<CategoryEntity>("remoteId", false, main);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->remoteId(), 3);
    // The >= 2 filter matches ids 2 and 3.
    EXPECT_EQ(MR_findAllWithPredicate<CategoryEntity>(NSKeyPath("remoteId") >= 2, main).size(), 2u);

    auto child = MR_context();
    auto g1 = MR_findFirstByAttribute<CategoryEntity>("remoteId", 1, main);
    // MR_inContext gives a separate object with the same ID, owned by the child context.
    auto there = MR_inContext(g1, child);
    ASSERT_TRUE(there);
    EXPECT_NE(there, g1);
    EXPECT_EQ(there->objectID(), g1->objectID());
    EXPECT_EQ(there->managedObjectContext(), child);
    EXPECT_TRUE(MR_deleteInContext(g1, child));
    // Saving to the persistent store pushes the child's delete up through the default context to
    // the file, so SQLite counts 2.
    ASSERT_TRUE(MR_saveToPersistentStoreAndWait(child));
    EXPECT_EQ(sql("SELECT count(*) FROM CategoryEntity"), "2");
    auto g2 = MR_findFirstByAttribute<CategoryEntity>("remoteId", 2, main);
    // MR_deleteEntity deletes in the object's own (default) context; the count of 1 shows that
    // saving only that context reaches the file.
    EXPECT_TRUE(MR_deleteEntity(g2));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    EXPECT_EQ(sql("SELECT count(*) FROM CategoryEntity"), "1");
    // An object that is gone is not found in another context.
    EXPECT_EQ(MR_inContext(g1, MR_context()), nullptr);
}

TEST_F(CatalogueEntityStoreTest, ObservedWorkerContextSavesReachTheDefaultContextsControllers) {
    auto main = MR_defaultContext();
    NSFetchRequest r("ArtworkEntity");
    // The controller fetches all titles in the default context with no section key and starts with
    // none.
    auto controller = NSFetchedResultsController::controller(r, main, std::nullopt);
    ASSERT_TRUE(controller->performFetch());
    std::atomic<bool> done{false}, saved{false};
    std::thread worker([&] {
        auto mine = MR_contextForCurrentThread();
        // The default context observes the worker's context, so the worker's save is merged into
        // it and the controller sees it.
        MR_observeContext(MR_defaultContext(), mine);
        makeArtwork(mine, 0, 1);
        saved = MR_saveToPersistentStoreAndWait(mine);
        done = true;
    });
    // Waits until the worker has finished and the controller holds exactly the one new title; the
    // worker is joined only afterwards.
    ASSERT_TRUE(runUntil([&] { return done.load() && controller->fetchedObjects().size() == 1; }));
    worker.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(sql("SELECT count(*) FROM ArtworkEntity"), "1");
}

TEST_F(CatalogueEntityStoreTest, FailedBackgroundSaveReportsItsErrorToTheCompletion) {
    // The store may grow by one page at most, so 3000 titles of 300 characters each (900,000 bytes
    // of titles alone) cannot fit and the save must fail.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(std::stoll(sql("PRAGMA page_count")) + 1);
    std::optional<NSError> error;
    // The log is emptied so the check below sees only this save's messages.
    log.clear();
    EXPECT_FALSE(backgroundSave(
        [](const auto& local) {
            for (int i = 0; i < 3000; ++i) makeArtwork(local, 0, i, std::string(300, 't'));
        },
        &error));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(log.contains("[MagicalRecord] Error:"));
    // Nothing from the failed save reaches the default context.
    EXPECT_TRUE(MR_findAllInContext<ArtworkEntity>(MR_defaultContext()).empty());
}

// A favourite saved from the default context survives the process being killed right after.
TEST_F(CatalogueEntityStoreTest, DefaultContextSaveSurvivesAKill) {
    auto a = makeArtwork(MR_defaultContext(), 0, 11, "Keeper");
    // The title is saved before cleanup, so the child's lookup by remoteId 11 finds it in the
    // file.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    // The parent drops its own stack so that only the child has the store open while it writes.
    MagicalRecord::cleanUp();
    ChildProcess::Options options;
    // Standard output is piped so the parent can read the child's ready byte.
    options.out = ChildProcess::Stream::Pipe;
    auto keeper = spawnChildRole("favourite-keeper", {PlovixStorePath(), "11"}, options);
    ASSERT_TRUE(keeper.started());
    char c;
    // This read blocks until the child has saved the favourite and written its byte.
    ASSERT_EQ(read(keeper.output(), &c, 1), 1);
    keeper.signal(SIGKILL);
    // A child killed by a signal is reported as the negative signal number.
    ASSERT_EQ(keeper.wait(30), -SIGKILL);
    // An empty result means the store opened again without error.
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto again = MR_findFirstByAttribute<ArtworkEntity>("remoteId", 11, MR_defaultContext());
    ASSERT_TRUE(again);
    // The flag and the date set by the killed child are read from disk.
    EXPECT_EQ(again->inFavorites(), true);
    EXPECT_TRUE(again->addedToFavoriteDate().has_value());
}

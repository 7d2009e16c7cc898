// A controller with a fetch batch size keeps keys and sort values and builds
// objects a batch at a time: what it lists and reports must match a
// controller that builds every object at once.
#include <atomic>

#include "CoreDataTestSupport.h"
#include "Foundation/NSLocale.h"

namespace {

std::int64_t batchKeyOf(const std::shared_ptr<NSManagedObject>& o) { return o->objectID().primaryKey(); }

// Each section as its name and its objects' keys and titles.
std::vector<std::string> batchListing(const NSFetchedResultsController& c) {
    std::vector<std::string> out;
    for (const auto& s : c.sections()) {
        std::string line = s.name() + ":";
        for (const auto& o : s.objects()) {
            auto title = o->valueForKey("title");
            line += fmt::format(" {}={}", batchKeyOf(o),
                                std::holds_alternative<std::string>(title) ? std::get<std::string>(title) : "?");
        }
        out.push_back(line);
    }
    return out;
}

// Objects go by key: a row deleted before its batch was read has no title to show.
class DeleteRecorder : public RecordingDelegate {
public:
    DeleteRecorder() {
        name = [](const NSManagedObject& o) { return std::to_string(o.objectID().primaryKey()); };
    }
    std::vector<std::shared_ptr<NSManagedObject>> deleted;
    void controllerDidChangeObject(NSFetchedResultsController& c, const std::shared_ptr<NSManagedObject>& o,
                                   std::optional<NSIndexPath> from, NSFetchedResultsChangeType type,
                                   std::optional<NSIndexPath> to) override {
        RecordingDelegate::controllerDidChangeObject(c, o, from, type, to);
        if (type == NSFetchedResultsChangeType::Delete) deleted.push_back(o);
    }
};

std::atomic<int> gBooksMade{0};

}  // namespace

class BatchedFetchTest : public CoreDataTest {
protected:
    void SetUp() override {
        CoreDataTest::SetUp();
        auto c = MR_defaultContext();
        // 50 books over five years, titles out of key order.
        for (int i = 0; i < 50; ++i) book(c, fmt::format("Book {:02}", (i * 17) % 50), 1990 + i % 5);
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
        // Nothing of the inserts stays alive in the contexts the tests read.
        reopen();
    }
    void TearDown() override {
        NSManagedObject::registerEntityClass("Book", [] { return std::make_shared<Book>(); });
        CoreDataTest::TearDown();
    }
    std::shared_ptr<NSFetchedResultsController> make(std::size_t batch, std::optional<std::string> section,
                                                     NSPredicate predicate = NSKeyPath("year") >= 1991) {
        NSFetchRequest r("Book");
        r.setPredicate(std::move(predicate));
        r.setSortDescriptors({{"year", false}, {"title", true, NSSortCollation::Localized}});
        r.setFetchBatchSize(batch);
        auto c = NSFetchedResultsController::controller(r, MR_defaultContext(), std::move(section));
        EXPECT_TRUE(c->performFetch());
        return c;
    }
    static void countBooksMade() {
        gBooksMade = 0;
        NSManagedObject::registerEntityClass("Book", [] {
            ++gBooksMade;
            return std::make_shared<Book>();
        });
    }
    // One object changed through the default context, found without reading the list.
    static std::shared_ptr<NSManagedObject> bookTitled(const std::string& title) {
        NSFetchRequest r("Book");
        r.setPredicate(NSKeyPath("title") == title);
        auto ids = MR_defaultContext()->executeFetchRequestForObjectIDs(r);
        return ids.empty() ? nullptr : MR_defaultContext()->objectWithID(ids.front());
    }
};

TEST_F(BatchedFetchTest, ListsTheSameObjectsAsAFetchOfEveryObject) {
    for (std::optional<std::string> section : {std::optional<std::string>{}, std::optional<std::string>{"year"}}) {
        auto plain = make(0, section);
        for (std::size_t batch : {1, 7, 20, 100}) {
            SCOPED_TRACE(fmt::format("batch {}, {}", batch, section ? "by year" : "one section"));
            auto batched = make(batch, section);
            ASSERT_EQ(batched->fetchedObjects().size(), plain->fetchedObjects().size());
            ASSERT_EQ(batched->sections().size(), plain->sections().size());
            EXPECT_EQ(batchListing(*batched), batchListing(*plain));
            // One context, one object per row: the same instances, wherever they are read from.
            const auto objects = batched->fetchedObjects();
            for (std::size_t s = 0; s < batched->sections().size(); ++s)
                for (std::size_t r = 0; r < batched->sections()[s].numberOfObjects(); ++r) {
                    NSIndexPath path{static_cast<long>(s), static_cast<long>(r)};
                    auto o = batched->objectAtIndexPath(path);
                    ASSERT_TRUE(o);
                    EXPECT_EQ(o, plain->objectAtIndexPath(path));
                    EXPECT_EQ(batched->indexPathForObject(o), path);
                }
            EXPECT_EQ(objects.front(), plain->fetchedObjects().front());
            EXPECT_EQ(objects.back(), plain->fetchedObjects().back());
            EXPECT_EQ(batched->objectAtIndexPath(NSIndexPath{0, 1000}), nullptr);
            EXPECT_EQ(batched->objectAtIndexPath(NSIndexPath{99, 0}), nullptr);
        }
    }
    // A search that matches nothing: no rows, no objects.
    auto none = make(20, std::nullopt, NSKeyPath("title").contains("%_'"));
    EXPECT_TRUE(none->fetchedObjects().empty());
    ASSERT_EQ(none->sections().size(), 1u);
    EXPECT_EQ(none->sections()[0].numberOfObjects(), 0u);
}

TEST_F(BatchedFetchTest, BuildsOnlyTheBatchesThatAreRead) {
    countBooksMade();
    auto c = make(10, std::nullopt);
    ASSERT_EQ(c->fetchedObjects().size(), 40u);
    EXPECT_EQ(gBooksMade, 0);
    // A row's batch is built whole, once.
    ASSERT_TRUE(c->objectAtIndexPath(NSIndexPath{0, 12}));
    EXPECT_EQ(gBooksMade, 10);
    ASSERT_TRUE(c->objectAtIndexPath(NSIndexPath{0, 19}));
    ASSERT_TRUE(c->objectAtIndexPath(NSIndexPath{0, 10}));
    EXPECT_EQ(gBooksMade, 10);
    ASSERT_TRUE(c->fetchedObjects()[39]);
    EXPECT_EQ(gBooksMade, 20);
    // A second controller reads the objects the first one built.
    auto other = make(10, std::nullopt);
    ASSERT_TRUE(other->objectAtIndexPath(NSIndexPath{0, 15}));
    EXPECT_EQ(gBooksMade, 20);
    // Without a batch size every object is built by the fetch.
    auto all = make(0, std::nullopt);
    EXPECT_EQ(gBooksMade, 40);
}

TEST_F(BatchedFetchTest, ChangesToUnreadBatchesReportWhatAFullFetchReports) {
    auto plainDelegate = std::make_shared<DeleteRecorder>();
    auto batchedDelegate = std::make_shared<DeleteRecorder>();
    auto plain = make(0, std::string("year"));
    auto batched = make(5, std::string("year"));
    plain->setDelegate(plainDelegate);
    batched->setDelegate(batchedDelegate);
    // Only the first rows were read, as a screen's first cells are.
    ASSERT_TRUE(batched->objectAtIndexPath(NSIndexPath{0, 0}));
    auto expectSameReports = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(plainDelegate->events.empty());
        EXPECT_EQ(batchedDelegate->events, plainDelegate->events);
        EXPECT_EQ(batchListing(*batched), batchListing(*make(0, std::string("year"))));
        plainDelegate->events.clear();
        batchedDelegate->events.clear();
    };

    // A background save: one book moves to another year, one is renamed in place, one arrives.
    ASSERT_TRUE(backgroundSave([](const auto& local) {
        NSFetchRequest r("Book");
        r.setSortDescriptors({{"title", true}});
        auto books = local->executeFetchRequest(r);
        books.at(31)->setValueForKey("year", std::int64_t{1991});
        books.at(42)->setValueForKey("title", std::string("Book 42b"));
        book(local, "Book 07a", 1993);
    }));
    drainMainQueue();
    expectSameReports("background save");

    // Own edits on the default context, to objects the list has not built.
    auto moved = bookTitled("Book 23");
    ASSERT_TRUE(moved);
    moved->setValueForKey("title", std::string("Book 00a"));
    MR_defaultContext()->deleteObject(bookTitled("Book 36"));
    MR_defaultContext()->processPendingChanges();
    expectSameReports("own edits");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    drainMainQueue();
    EXPECT_EQ(batchListing(*batched), batchListing(*make(0, std::string("year"))));
}

TEST_F(BatchedFetchTest, ARowDeletedInAnUnreadBatch) {
    auto delegate = std::make_shared<DeleteRecorder>();
    auto batched = make(5, std::nullopt);
    batched->setDelegate(delegate);
    NSFetchRequest request = batched->fetchRequest();
    const auto ids = MR_defaultContext()->executeFetchRequestForObjectIDs(request);
    ASSERT_EQ(ids.size(), 40u);
    const auto victim = ids[12];

    // Deleted by another context: the store has lost the row before the
    // default context hears of it, and the list reads that batch in between.
    auto local = MR_contextWithParent(MR_rootSavingContext());
    local->performBlockAndWait([&] {
        local->deleteObject(local->objectWithID(victim));
        EXPECT_TRUE(local->save());
    });
    auto early = batched->objectAtIndexPath(NSIndexPath{0, 12});
    ASSERT_TRUE(early);
    EXPECT_EQ(early->objectID(), victim);
    EXPECT_TRUE(early->isInvalidated());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(early->valueForKey("title")));
    auto next = batched->objectAtIndexPath(NSIndexPath{0, 13});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->objectID(), ids[13]);
    EXPECT_FALSE(next->isInvalidated());
    EXPECT_TRUE(std::holds_alternative<std::string>(next->valueForKey("title")));

    drainMainQueue();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"will", fmt::format("delete {} 0.12 -", victim.primaryKey()), "did"}));
    ASSERT_EQ(delegate->deleted.size(), 1u);
    EXPECT_EQ(delegate->deleted[0], early);
    EXPECT_EQ(batched->fetchedObjects().size(), 39u);
    EXPECT_EQ(batched->objectAtIndexPath(NSIndexPath{0, 12}), next);

    // A row deleted and reported before its batch was ever read, next to a
    // list that built every object.
    auto plainDelegate = std::make_shared<DeleteRecorder>();
    auto plain = make(0, std::nullopt);
    plain->setDelegate(plainDelegate);
    const auto unread = plain->fetchedObjects()[30]->objectID();
    delegate->events.clear();
    ASSERT_TRUE(backgroundSave([&](const auto& c) { c->deleteObject(c->objectWithID(unread)); }));
    drainMainQueue();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"will", fmt::format("delete {} 0.30 -", unread.primaryKey()), "did"}));
    EXPECT_EQ(delegate->events, plainDelegate->events);
    ASSERT_EQ(delegate->deleted.size(), 2u);
    EXPECT_EQ(delegate->deleted[1]->objectID(), unread);
    EXPECT_TRUE(delegate->deleted[1]->isInvalidated());
    EXPECT_EQ(batchListing(*batched), batchListing(*plain));
}

TEST_F(BatchedFetchTest, SearchesAgainSeeTheStoreAndTheContextAsTheyAreNow) {
    auto c = MR_defaultContext();
    const unsigned cd = NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption;
    NSFetchRequest request("Book");
    request.setPredicate(NSKeyPath("year") >= 1991 && NSKeyPath("title").contains("BOOK 1", cd));
    request.setSortDescriptors({{"title", false, NSSortCollation::Localized}});
    request.setFetchBatchSize(4);
    auto controller = NSFetchedResultsController::controller(request, c, std::nullopt);
    // Each search fetches again, as a keystroke does; a fetch of every object says what it should list.
    auto expectAsAFullFetch = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(controller->performFetch());
        NSFetchRequest plain = controller->fetchRequest();
        plain.setFetchBatchSize(0);
        std::vector<std::int64_t> listed, expected;
        for (const auto& o : controller->fetchedObjects()) listed.push_back(batchKeyOf(o));
        for (const auto& o : c->executeFetchRequest(plain)) expected.push_back(batchKeyOf(o));
        EXPECT_EQ(listed, expected);
        return listed;
    };
    EXPECT_EQ(expectAsAFullFetch("first search").size(), 8u);

    // Saved by another context: a new match, a match renamed away, one moved out of the years.
    ASSERT_TRUE(backgroundSave([](const auto& local) {
        book(local, "book 1ZZ", 1994);
        book(local, "Böok 1a", 1992);  // folds into the search; sorts among the others by the language
        NSFetchRequest r("Book");
        r.setSortDescriptors({{"title", true}});
        auto books = local->executeFetchRequest(r);
        books.at(12)->setValueForKey("title", std::string("Renamed"));
        books.at(13)->setValueForKey("year", std::int64_t{1990});
    }));
    drainMainQueue();
    expectAsAFullFetch("after a background save");

    // Unsaved edits of the default context count, in and out of the search.
    bookTitled("Book 41")->setValueForKey("title", std::string("Book 1 again"));
    c->deleteObject(bookTitled("Book 17"));
    book(c, "BOOK 1 unsaved", 1999);
    expectAsAFullFetch("with unsaved edits");

    // Another order and another search over the same rows.
    controller->mutableFetchRequest().setSortDescriptors({{"year", true}, {"title", true}});
    expectAsAFullFetch("sorted by year");
    controller->mutableFetchRequest().setPredicate(NSKeyPath("title").beginsWith("book 4", cd));
    expectAsAFullFetch("another search");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    drainMainQueue();
    expectAsAFullFetch("saved");
}

TEST_F(BatchedFetchTest, SearchesOrderTitlesAsTheCurrentLanguageDoes) {
    auto c = MR_defaultContext();
    for (const char* title : {"zebra", "Zoo", "Örebro", "Oslo", "apple", "Apple"}) book(c, title, 3000);
    book(c, "Untitled", 3000)->setValueForKey("title", NSPropertyValue{});
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    NSFetchRequest request("Book");
    request.setPredicate(NSKeyPath("year") == 3000);
    request.setSortDescriptors({{"title", true, NSSortCollation::Localized}});
    request.setFetchBatchSize(3);
    auto controller = NSFetchedResultsController::controller(request, c, std::nullopt);
    auto titlesListed = [&] {
        EXPECT_TRUE(controller->performFetch());
        std::vector<std::string> out;
        for (const auto& o : controller->fetchedObjects()) {
            auto title = o->valueForKey("title");
            out.push_back(std::holds_alternative<std::string>(title) ? std::get<std::string>(title) : "<nil>");
        }
        return out;
    };
    using Titles = std::vector<std::string>;
    // The same rows each time: only the language changes.
    for (const auto& [locale, expected] :
         {std::pair<std::string, Titles>{"sv_SE", {"<nil>", "apple", "Apple", "Oslo", "zebra", "Zoo", "Örebro"}},
          std::pair<std::string, Titles>{"en_US", {"<nil>", "apple", "Apple", "Örebro", "Oslo", "zebra", "Zoo"}}}) {
        SCOPED_TRACE(locale);
        NSLocale::setCurrentLocaleIdentifier(locale);
        EXPECT_EQ(titlesListed(), expected);
    }
    // Without the untitled one every key is a text.
    controller->mutableFetchRequest().setPredicate(NSKeyPath("year") == 3000 && NSKeyPath("title") != nullptr);
    NSLocale::setCurrentLocaleIdentifier("sv_SE");
    EXPECT_EQ(titlesListed(), (Titles{"apple", "Apple", "Oslo", "zebra", "Zoo", "Örebro"}));
    NSLocale::setCurrentLocaleIdentifier("");
}

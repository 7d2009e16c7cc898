/*
 * Tests NSFetchedResultsController over three saved books, A (1980) and B and C (1990). The fetch
 * keeps year > 0, sorts by year then title, and makes one section per year. A RecordingDelegate
 * captures the callbacks. Covered here are index path lookups, reports after a background save and
 * after the main context's own edits, and a predicate through a relationship that follows changes
 * to the related author. A failed fetch is also covered. Expected reports are exact line sequences
 * opening with "will" and closing with "did".
 */
#include <fmt/format.h>

#include "CoreDataTestSupport.h"

namespace {

class ControllerTest : public CoreDataTest {
protected:
    void SetUp() override {
        CoreDataTest::SetUp();
        auto c = MR_defaultContext();
        book(c, "B", 1990);
        book(c, "C", 1990);
        book(c, "A", 1980);
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
        NSFetchRequest r("Book");
        r.setPredicate(NSKeyPath("year") > 0);
        r.setSortDescriptors({{"year", true}, {"title", true}});
        r.setFetchBatchSize(20);
        // Sections group by "year", which is also the first sort key.
        controller = NSFetchedResultsController::controller(r, c, std::string("year"));
        delegate = std::make_shared<RecordingDelegate>();
        controller->setDelegate(delegate);
        ASSERT_TRUE(controller->performFetch());
    }
    std::vector<std::string> sectionsText() const {
        std::vector<std::string> out;
        for (const auto& s : controller->sections()) {
            std::string line = s.name() + ":";
            for (const auto& o : s.objects()) line += std::get<std::string>(o->valueForKey("title"));
            out.push_back(line);
        }
        return out;
    }
    std::shared_ptr<NSFetchedResultsController> controller;
    std::shared_ptr<RecordingDelegate> delegate;
};

// at(0) throws std::out_of_range when no book has the given title.
std::shared_ptr<NSManagedObject> fetchFirst(const std::shared_ptr<NSManagedObjectContext>& c,
                                            const std::string& title) {
    NSFetchRequest r("Book");
    r.setPredicate(NSKeyPath("title") == title);
    return c->executeFetchRequest(r).at(0);
}

}  // namespace

TEST_F(ControllerTest, SectionsAndIndexPaths) {
    EXPECT_EQ(sectionsText(), (std::vector<std::string>{"1980:A", "1990:BC"}));
    // NSIndexPath takes section first, then row: {1, 1} is C in the 1990 section.
    auto c = controller->objectAtIndexPath(NSIndexPath{1, 1});
    ASSERT_TRUE(c);
    EXPECT_EQ(std::get<std::string>(c->valueForKey("title")), "C");
    EXPECT_EQ(controller->indexPathForObject(c), (NSIndexPath{1, 1}));
    // A section or row out of range gives nullptr rather than throwing.
    EXPECT_EQ(controller->objectAtIndexPath(NSIndexPath{2, 0}), nullptr);
    EXPECT_EQ(controller->objectAtIndexPath(NSIndexPath{0, 1}), nullptr);
    EXPECT_EQ(controller->sections()[0].numberOfObjects(), 1u);
    // Without a section key path there is one section.
    NSFetchRequest r("Book");
    // Without a section key path and with no predicate, all three books fall into one section.
    auto flat = NSFetchedResultsController::controller(r, MR_defaultContext(), std::nullopt);
    ASSERT_TRUE(flat->performFetch());
    ASSERT_EQ(flat->sections().size(), 1u);
    EXPECT_EQ(flat->sections()[0].numberOfObjects(), 3u);
}

TEST_F(ControllerTest, BackgroundSaveIsReportedWithoutAnyActionOfTheScreen) {
    ASSERT_TRUE(backgroundSave([](const auto& local) {
        // This save inserts D (2000), deletes A (1980) and retitles C to "AA". D opens a new
        // section, and removing A removes the 1980 section.
        book(local, "D", 2000);  // new section
        auto a = fetchFirst(local, "A");
        local->deleteObject(a);                                              // section 1980 goes
        fetchFirst(local, "C")->setValueForKey("title", std::string("AA"));  // moves within 1990
    }));
    EXPECT_EQ(sectionsText(), (std::vector<std::string>{"1990:AAB", "2000:D"}));
    // Section changes come before object changes, which run delete, move, insert. Deletions use
    // old paths; moves and inserts use new ones. With 1980 gone, 1990 becomes section 0, so AA
    // moves from 1.1 to 0.0 ahead of B.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"will", "section delete 1980 0", "section insert 2000 1", "delete A 0.0 -",
                                        "move AA 1.1 0.0", "insert D - 1.0", "did"}));
}

TEST_F(ControllerTest, OwnEditsAreReportedFromTheMainQueue) {
    auto b = controller->objectAtIndexPath(NSIndexPath{1, 0});
    // Changing price is reported as an update, with no move.
    b->setValueForKey("price", 2.0);  // not a sort key: an update in place
    // Nothing is reported synchronously; the update arrives only once the main queue is drained.
    EXPECT_TRUE(delegate->events.empty());
    drainMainQueue();
    // An update line carries only the old path.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "update B 1.0 -", "did"}));
    delegate->events.clear();
    b->setValueForKey("year", 1970);  // moves to a new section
    // After this save the events are checked without draining the main queue.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    // Year 1970 sorts before 1980, so its new section is inserted at index 0.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"will", "section insert 1970 0", "move B 1.0 0.0", "did"}));
    EXPECT_EQ(sectionsText(), (std::vector<std::string>{"1970:B", "1980:A", "1990:C"}));
    delegate->events.clear();
    // A change of an unrelated entity is not reported.
    author(MR_defaultContext(), "Nobody");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    drainMainQueue();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(ControllerTest, KeyPathPredicatesFollowChangesOfRelatedObjects) {
    auto main = MR_defaultContext();
    auto ursula = author(main, "Ursula");
    auto book1 = controller->objectAtIndexPath(NSIndexPath{0, 0});
    // A (row 0.0) is linked to Ursula and saved, so the author-name predicate below matches it.
    book1->setValueForKey("author", ursula->objectID());
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    NSFetchRequest r("Book");
    r.setPredicate(NSKeyPath("author.name") == "Ursula");
    auto byAuthor = NSFetchedResultsController::controller(r, main, std::nullopt);
    auto d = std::make_shared<RecordingDelegate>();
    byAuthor->setDelegate(d);
    ASSERT_TRUE(byAuthor->performFetch());
    EXPECT_EQ(byAuthor->fetchedObjects().size(), 1u);
    ASSERT_TRUE(backgroundSave(
        [&](const auto& local) { MR_inContext(ursula, local)->setValueForKey("name", std::string("Le Guin")); }));
    EXPECT_TRUE(byAuthor->fetchedObjects().empty());
    EXPECT_EQ(d->events, (std::vector<std::string>{"will", "delete A 0.0 -", "did"}));
}

TEST_F(ControllerTest, FailedFetchKeepsNoObjects) {
    NSFetchRequest r("Book");
    // "missing" is not a key of Book, so the fetch fails.
    r.setPredicate(NSKeyPath("missing") == 1);
    auto bad = NSFetchedResultsController::controller(r, MR_defaultContext(), std::nullopt);
    std::optional<NSError> error;
    EXPECT_FALSE(bad->performFetch(&error));
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(bad->fetchedObjects().empty());
    EXPECT_TRUE(bad->sections().empty());
    // The log is cleared so the check below sees only what MR_performFetch writes.
    log.clear();
    // MR_performFetch returns false on the same failure and logs the error with a "[MagicalRecord]
    // Error:" prefix.
    EXPECT_FALSE(MR_performFetch(bad));
    EXPECT_TRUE(log.contains("[MagicalRecord] Error: keypath missing not found in entity Book"));
}

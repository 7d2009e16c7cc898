// Saves written in parts, and the unsaved many-to-many links a context keeps
// for a large import.
#include <map>
#include <random>
#include <set>

#include "CoreDataTestSupport.h"

namespace {

struct PartedResult {
    bool done = false, ok = false;
    std::optional<NSError> error;
};

// The result lives in a shared_ptr that the completion captures by value, so the completion still
// has somewhere to write if it fires after the 30-unit wait has given up and this function has
// returned.
PartedResult savedInParts(MagicalRecord::PartedSaveBlock block) {
    auto result = std::make_shared<PartedResult>();
    MagicalRecord::saveInPartsAbandonedAtExit(std::move(block), [result](bool ok, std::optional<NSError> error) {
        result->ok = ok;
        result->error = std::move(error);
        result->done = true;
    });
    // EXPECT rather than ASSERT: a timeout records a failure but still hands back the result, with
    // done left false.
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return result->done; }, 30));
    return *result;
}

}  // namespace

// Each part reaches the file when it is saved; the next part works in a fresh
// context in which the saved objects are found again by identity.
TEST_F(CoreDataTest, EachPartReachesTheFileAndItsObjectsAreFoundAgainByIdentity) {
    // Row counts read from the file inside the block, one after each savePart, to show that each
    // part reached the file before the next one began.
    std::vector<std::string> countsAfterParts;
    NSManagedObjectID firstBook;
    // Kept so the test can check that savePart moves the work to another context.
    std::shared_ptr<NSManagedObjectContext> firstContext;
    auto result = savedInParts([&](MagicalRecord::SaveParts& parts) {
        firstContext = parts.context();
        auto a = author(parts.context(), "Ann");
        // Only the identity is kept, since the object belongs to the context that savePart
        // replaces.
        firstBook = book(parts.context(), "One", 0, a)->objectID();
        for (int i = 1; i < 3; ++i) book(parts.context(), "One", i, a);
        // A failed ASSERT here returns only from the lambda, which ends the block; the completion
        // then reports whatever state the save is in.
        ASSERT_TRUE(parts.savePart());
        countsAfterParts.push_back(sql("SELECT count(*) FROM Book"));
        EXPECT_NE(parts.context(), firstContext);
        // objectWithID in the new context must give back a live object for the book saved by the
        // first part.
        auto again = parts.context()->objectWithID(firstBook);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->isInvalidated());
        again->setValueForKey("title", std::string("One, again"));
        for (int i = 0; i < 2; ++i) book(parts.context(), "Two", 10 + i);
        ASSERT_TRUE(parts.savePart());
        countsAfterParts.push_back(sql("SELECT count(*) FROM Book"));
        // "Three" is never passed to savePart, so the final count of 6 (3 + 2 + 1) shows that what
        // is left when the block ends is saved too.
        book(parts.context(), "Three", 20);
    });
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.error.has_value());
    // "3" is the three "One" books, and "5" adds the two "Two" books; the retitle is an update, so
    // it adds no row.
    EXPECT_EQ(countsAfterParts, (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "6");
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE title = 'One, again'"), "1");
    // Only the three first-part books were given author a.
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE author IS NOT NULL"), "3");
    // year < 3 selects years 0, 1 and 2, the three "One" books; sorted by year, the first is
    // firstBook (year 0), which was retitled.
    EXPECT_EQ(titles(fetch("Book", NSKeyPath("year") < 3, {NSSortDescriptor("year", true)})),
              (std::vector<std::string>{"One, again", "One", "One"}));
}

// A part that fails (a full disk) or that the end of the program gives up
// ends the save: the parts before stay, nothing after is written, and the
// completion reports the failure.
TEST_F(CoreDataTest, APartThatFailsOrIsGivenUpEndsTheSaveAndKeepsTheEarlierParts) {
    enum class Stop { FullDisk, ProgramEnds };
    for (auto stop : {Stop::FullDisk, Stop::ProgramEnds}) {
        SCOPED_TRACE(stop == Stop::FullDisk ? "full disk" : "program ends");
        // reopen clears the abandon flag left by the ProgramEnds pass, as the other test file
        // checks with savesAbandonedForExit.
        reopen();
        std::vector<bool> saved;
        auto result = savedInParts([&](MagicalRecord::SaveParts& parts) {
            for (int i = 0; i < 5; ++i) book(parts.context(), "Kept", i);
            saved.push_back(parts.savePart());
            if (stop == Stop::FullDisk)
                MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(std::stoll(sql("PRAGMA page_count")) + 4);
            else
                MagicalRecord::abandonSavesForExit();
            // The same large rows are added in both cases; under ProgramEnds it is the abandon
            // flag, not the size, that stops the part.
            for (int i = 0; i < 200; ++i) book(parts.context(), std::string(20'000, 'x'), 100 + i);
            saved.push_back(parts.savePart());
            book(parts.context(), "After", 1000);
            // A third small part also returns false: once one part has failed, later parts write
            // nothing.
            saved.push_back(parts.savePart());
        });
        // The cap is lifted before the ASSERT at 210 can leave the test, so later passes and tests
        // are not stuck with it.
        MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
        EXPECT_EQ(saved, (std::vector<bool>{true, false, false}));
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, NSPersistentStoreSaveError);
        EXPECT_EQ(sql("SELECT count(*) FROM Book"), "5");
        EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE title = 'Kept'"), "5");
        EXPECT_EQ(fetch("Book").size(), 5u);
        EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
        // The next start, and what it writes again, is whole.
        reopen();
        // After the reopen a new parted save succeeds, giving 6 rows: the 5 kept plus "Next".
        EXPECT_TRUE(savedInParts([](MagicalRecord::SaveParts& parts) { book(parts.context(), "Next", 1); }).ok);
        EXPECT_EQ(sql("SELECT count(*) FROM Book"), "6");
        // All books are deleted and saved, so the next pass starts from an empty table and its
        // count of "5" still holds.
        ASSERT_TRUE(MR_deleteAllMatchingPredicate<Book>(NSPredicate(), MR_defaultContext()));
        ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    }
}

// A context's unsaved links, changed again and again, read as their last
// change from either side, in the context and in its children, and reach the
// file so.
TEST_F(CoreDataTest, UnsavedLinksReadAsTheirLastChangeFromBothSidesAndThroughChildren) {
    auto c = MR_defaultContext();
    std::vector<std::shared_ptr<NSManagedObject>> books, tags;
    for (int i = 0; i < 6; ++i) books.push_back(book(c, "B" + std::to_string(i), i));
    for (int i = 0; i < 5; ++i) {
        tags.push_back(c->insertNewObjectForEntityForName("Tag"));
        tags.back()->setValueForKey("name", "T" + std::to_string(i));
    }
    // The model of which (book, tag) pairs should be linked. It is a set, so adding a pair twice
    // keeps one entry and erasing an absent pair does nothing, the way the relationship should
    // behave.
    std::set<std::pair<int, int>> links;  // (book, tag)
    // The saved links start as books 0, 2 and 4 with tags 0, 2 and 4.
    for (int b = 0; b < 6; b += 2) {
        books[static_cast<std::size_t>(b)]->addObjectToRelationship("tags", tags[static_cast<std::size_t>(b % 5)]);
        links.insert({b, b % 5});
    }
    // Saved first, so the later changes are unsaved edits on top of links already in the file.
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));

    // The child is made before the changes, so it can only see them by reading through its
    // parent's unsaved state.
    auto child = MR_contextWithParent(c);
    // Checks both directions: each book's tags by name and each tag's books by title, against the
    // pairs in links.
    auto expectLinks = [&](const std::shared_ptr<NSManagedObjectContext>& in) {
        for (int b = 0; b < 6; ++b) {
            auto mine = in->objectWithID(books[static_cast<std::size_t>(b)]->objectID());
            std::set<std::string> expected, seen;
            for (const auto& [lb, lt] : links)
                if (lb == b) expected.insert("T" + std::to_string(lt));
            for (const auto& t : titles(mine->objectsForRelationship("tags"), "name")) seen.insert(t);
            EXPECT_EQ(seen, expected) << "book " << b;
        }
        for (int t = 0; t < 5; ++t) {
            auto mine = in->objectWithID(tags[static_cast<std::size_t>(t)]->objectID());
            std::set<std::string> expected, seen;
            for (const auto& [lb, lt] : links)
                if (lt == t) expected.insert("B" + std::to_string(lb));
            for (const auto& b : titles(mine->objectsForRelationship("books"))) seen.insert(b);
            EXPECT_EQ(seen, expected) << "tag " << t;
        }
    };
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int b = static_cast<int>(random() % 6), t = static_cast<int>(random() % 5);
        // About two rounds in three add a link. Adds go through the book's "tags" side and
        // removals through the tag's "books" side, so both ends of the inverse are changed.
        const bool add = random() % 3 != 0;
        if (add)
            books[static_cast<std::size_t>(b)]->addObjectToRelationship("tags", tags[static_cast<std::size_t>(t)]);
        else
            tags[static_cast<std::size_t>(t)]->removeObjectFromRelationship("books",
                                                                            books[static_cast<std::size_t>(b)]);
        if (add)
            links.insert({b, t});
        else
            links.erase({b, t});
        // Reads between the changes settle them; later changes still win.
        if (round % 37 == 0) {
            // Checked at rounds 0, 37, …, 296, nine times, so reads fall between changes rather
            // than only at the end.
            SCOPED_TRACE(round);
            expectLinks(c);
            expectLinks(child);
        }
    }
    expectLinks(c);
    expectLinks(child);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    // After the save, the join table must hold exactly one row per pair in links, with no
    // duplicates or stale rows.
    EXPECT_EQ(sql("SELECT count(*) FROM Z_Book_tags"), std::to_string(links.size()));
    reopen();
    // The old objects are swapped for ones from the reopened default context before their links
    // are read again.
    for (auto& b : books) b = MR_defaultContext()->objectWithID(b->objectID());
    for (auto& t : tags) t = MR_defaultContext()->objectWithID(t->objectID());
    expectLinks(MR_defaultContext());
}

/*
 * Checks fetching against a small library that FetchTest::SetUp saves before each test. It holds
 * two authors (only Herbert inactive), two tags and three linked books, plus one book without an
 * author and one with a nil title and year 0. The tests cover predicate operators with case and
 * diacritic folding, and errors for unknown keys, entities and to-many sort keys. They also cover
 * sorting, offset, limit and count, tie order for an integer sort key, and locale collation.
 * Further tests check that unsaved changes are visible across parent and child contexts, and that
 * deletions nullify relationships. Results are compared as title lists, and the raw file is
 * checked through `sql`.
 */
#include "CoreDataTestSupport.h"
#include "Foundation/NSLocale.h"

namespace {

class FetchTest : public CoreDataTest {
protected:
    void SetUp() override {
        CoreDataTest::SetUp();
        auto c = MR_defaultContext();
        auto leGuin = author(c, "Ursula Le Guin");
        auto herbert = author(c, "Frank Herbert");
        // Herbert is the only inactive author; the "boolean through to-one" case relies on this.
        herbert->setValueForKey("active", false);
        auto sf = c->insertNewObjectForEntityForName("Tag");
        sf->setValueForKey("name", std::string("sf"));
        auto fantasy = c->insertNewObjectForEntityForName("Tag");
        fantasy->setValueForKey("name", std::string("fantasy"));
        book(c, "A Wizard of Earthsea", 1968, leGuin)->addObjectToRelationship("tags", fantasy);
        auto lhod = book(c, "The Left Hand of Darkness", 1969, leGuin);
        lhod->addObjectToRelationship("tags", sf);
        auto dune = book(c, "Dune", 1965, herbert);
        dune->addObjectToRelationship("tags", sf);
        dune->addObjectToRelationship("tags", fantasy);
        // This accented title has no author. It serves the folding cases and the "no author" case.
        book(c, "Amélie à Paris", 2001);
        // The title is cleared to nil after insert. The result is the only book with year 0 and a
        // "<nil>" title.
        book(c, "Untitled", 0)->setValueForKey("title", NSPropertyValue{});
        // Saving here lets both later fetches and direct `sql` reads see the seed data.
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
        herbertID = herbert->objectID();
    }
    NSManagedObjectID herbertID;
};

}  // namespace

TEST_F(FetchTest, PredicatesCoverWhatTheApplicationAsks) {
    // `ci` folds case only, `di` folds diacritics only, and `cd` combines both bits.
    const unsigned ci = NSCaseInsensitivePredicateOption, di = NSDiacriticInsensitivePredicateOption, cd = ci | di;
    auto herbert = MR_defaultContext()->objectWithID(herbertID);
    struct Case {
        std::string name;
        NSPredicate predicate;
        std::vector<std::string> expected;  // titles ordered by title
    };
    // Worked cases: "inequality" includes the nil-title book because its year 0 differs from 1968.
    // "NOT year > 1960" matches only that year-0 book. Case folding turns ß in "DARKNEß" into
    // "ss", so it matches "Darkness". "AMELIE" with `ci` alone misses "Amélie" because the accent
    // is kept. "A DUNE" is longer than "Dune", so endsWith finds nothing.
    std::vector<Case> cases = {
        {"equality", NSKeyPath("year") == 1968, {"A Wizard of Earthsea"}},
        {"inequality", NSKeyPath("year") != 1968, {"<nil>", "Amélie à Paris", "Dune", "The Left Hand of Darkness"}},
        {"comparison",
         NSKeyPath("year") >= 1968 && NSKeyPath("year") < 2000,
         {"A Wizard of Earthsea", "The Left Hand of Darkness"}},
        {"nil", NSKeyPath("title") == nullptr, {"<nil>"}},
        {"text equality is exact", NSKeyPath("title") == "dune", {}},
        {"contains folds case and accents", NSKeyPath("title").contains("AMELIE A", cd), {"Amélie à Paris"}},
        {"contains without options is exact", NSKeyPath("title").contains("Amelie"), {}},
        {"contains folding the needle", NSKeyPath("title").contains("DÛNE", cd), {"Dune"}},
        {"begins and ends",
         NSKeyPath("title").beginsWith("the", cd) || NSKeyPath("title").endsWith("UNE", cd),
         {"Dune", "The Left Hand of Darkness"}},
        {"case folding alone keeps accents",
         NSKeyPath("title").contains("AMELIE", ci) || NSKeyPath("title").contains("EARTHSEA", ci),
         {"A Wizard of Earthsea"}},
        {"accent folding keeps case", NSKeyPath("title").contains("dûne", di), {}},
        {"accent folding alone", NSKeyPath("title").beginsWith("Dûn", di), {"Dune"}},
        {"a needle folding to two letters", NSKeyPath("title").endsWith("DARKNEß", ci), {"The Left Hand of Darkness"}},
        {"a needle longer than the text", NSKeyPath("title").endsWith("A DUNE", cd), {}},
        {"in", NSKeyPath("year").in({1965, 2001}), {"Amélie à Paris", "Dune"}},
        {"key path through to-one",
         NSKeyPath("author.name") == "Ursula Le Guin",
         {"A Wizard of Earthsea", "The Left Hand of Darkness"}},
        {"boolean through to-one", NSKeyPath("author.active") == false, {"Dune"}},
        {"object equality", NSKeyPath("author") == herbert, {"Dune"}},
        {"object equality by id", NSKeyPath("author") == herbertID, {"Dune"}},
        {"no author", NSKeyPath("author") == nullptr, {"<nil>", "Amélie à Paris"}},
        {"ANY over to-many", NSAnyKeyPath("tags.name") == "fantasy", {"A Wizard of Earthsea", "Dune"}},
        {"ANY and key path",
         NSAnyKeyPath("tags.name") == "sf" && NSKeyPath("author.name").contains("le guin", cd),
         {"The Left Hand of Darkness"}},
        {"NOT", !(NSKeyPath("year") > 1960), {"<nil>"}},
        {"OR", NSKeyPath("year") == 1965 || NSKeyPath("year") == 0, {"<nil>", "Dune"}},
        {"false", NSPredicate::predicateWithValue(false), {}},
    };
    for (const auto& c : cases) {
        // The trace names the case and prints the predicate's format text, so a failing case can
        // be identified.
        SCOPED_TRACE(c.name + ": " + c.predicate.predicateFormat());
        // Results are sorted ascending by title, which puts the nil title first as "<nil>".
        EXPECT_EQ(titles(fetch("Book", c.predicate, {{"title", true}})), c.expected);
    }
    // The other way round: an author whose books match.
    EXPECT_EQ(titles(fetch("Author", NSAnyKeyPath("books.year") < 1966, {}), "name"),
              std::vector<std::string>{"Frank Herbert"});
    // Herbert's one book, Dune, carries both tags, so both tag names come back sorted by name.
    EXPECT_EQ(titles(fetch("Tag", NSAnyKeyPath("books.author.name") == "Frank Herbert", {{"name", true}}), "name"),
              (std::vector<std::string>{"fantasy", "sf"}));
}

TEST_F(FetchTest, UnknownKeysAndEntitiesAreErrorsNotCrashes) {
    for (auto request : {NSFetchRequest("Book"), NSFetchRequest("Nope")}) {
        // Only the Book request gets the bad key path. The "Nope" request fails on its unknown
        // entity alone.
        if (request.entityName() == "Book") request.setPredicate(NSKeyPath("author.nope") == 1);
        std::optional<NSError> error;
        auto result = MR_defaultContext()->executeFetchRequest(request, &error);
        // Both kinds of failure give an empty result together with a non-empty error description.
        EXPECT_TRUE(result.empty());
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->localizedDescription().empty());
    }
    NSFetchRequest bad("Book");
    // Sorting through a to-many key path is reported as an error as well.
    bad.setSortDescriptors({{"tags.name", true}});
    std::optional<NSError> error;
    MR_defaultContext()->executeFetchRequest(bad, &error);
    EXPECT_TRUE(error.has_value());
}

TEST_F(FetchTest, SortDescriptorsLimitOffsetAndCount) {
    // Sorting by author name descending gives Ursula, then Frank, then books without an author.
    // Within Le Guin, descending year puts 1969 before 1968. The two authorless books follow by
    // year, 2001 before 0, so the nil author sorts last here.
    EXPECT_EQ(titles(fetch("Book", {}, {{"author.name", false}, {"year", false}})),
              (std::vector<std::string>{"The Left Hand of Darkness", "A Wizard of Earthsea", "Dune", "Amélie à Paris",
                                        "<nil>"}));
    NSFetchRequest r("Book");
    r.setSortDescriptors({{"year", true}});
    r.setFetchOffset(1);
    r.setFetchLimit(2);
    // Ascending years are 0, 1965, 1968, 1969, 2001. Offset 1 skips year 0, and limit 2 keeps Dune
    // and Earthsea.
    EXPECT_EQ(titles(MR_defaultContext()->executeFetchRequest(r)),
              (std::vector<std::string>{"Dune", "A Wizard of Earthsea"}));
    NSFetchRequest count("Book");
    count.setPredicate(NSKeyPath("year") > 1900);
    // Only the year-0 book fails year > 1900, which leaves 4.
    EXPECT_EQ(MR_defaultContext()->countForFetchRequest(count), 4u);
    // Amélie and the nil-title book are the two books without an author.
    EXPECT_EQ(MR_countOfEntitiesWithPredicate<Book>(NSKeyPath("author") == nullptr, MR_defaultContext()), 2u);
    // "year,title" names two comma-separated sort keys. Dune (1965) is first among the books after
    // 1900.
    auto sorted = MR_findAllSortedBy<Book>("year,title", true, NSKeyPath("year") > 1900, MR_defaultContext());
    EXPECT_EQ(titles(std::vector<std::shared_ptr<NSManagedObject>>(sorted.begin(), sorted.end())).front(), "Dune");
}

// Sorting on a single integer key must order equal values by ascending primary key in both
// directions. The second table uses INT64_MIN, INT64_MAX and large gaps.
TEST_F(FetchTest, OneWholeNumberKeyOrdersTiesByRowInBothDirections) {
    auto c = MR_defaultContext();
    // Close values with ties and negatives, then values too far apart to count into place.
    const std::vector<std::vector<std::int64_t>> tables{
        {5, -3, 5, 0, -3, 7, 5, 0, 2, -3, 7, 1},
        {INT64_MAX, -2, INT64_MIN, 40'000'000'000, -2, INT64_MAX, 0, INT64_MIN}};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // Each table gets its own title group, so the second fetch excludes the first table's rows
        // in the same store.
        const std::string group = fmt::format("Counted {}", t);
        for (auto v : tables[t]) book(c, group, v);
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(fmt::format("values {}, {}", t, ascending ? "ascending" : "descending"));
            NSFetchRequest r("Book");
            r.setPredicate(NSKeyPath("title") == group);
            r.setSortDescriptors({{"year", ascending}});
            auto found = c->executeFetchRequest(r);
            // The size check is fatal, which keeps a short result from being compared pair by
            // pair.
            ASSERT_EQ(found.size(), tables[t].size());
            std::vector<std::pair<std::int64_t, std::int64_t>> listed, expected;
            for (const auto& o : found)
                listed.emplace_back(std::get<std::int64_t>(o->valueForKey("year")), o->objectID().primaryKey());
            expected = listed;
            // The expected order sorts by year in the requested direction, but ties always go by
            // ascending primary key. Descending order therefore does not reverse the order among
            // equal years.
            std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                if (a.first != b.first) return ascending ? a.first < b.first : a.first > b.first;
                return a.second < b.second;
            });
            EXPECT_EQ(listed, expected);
        }
    }
}

TEST_F(FetchTest, LocalizedSortOrdersTextsAsTheCurrentLanguageDoes) {
    auto c = MR_defaultContext();
    // Year 3000 sets these rows apart from the seeded books in the predicate below.
    for (const char* title : {"zebra", "Zoo", "Örebro", "Oslo", "apple", "Apple"}) book(c, title, 3000);
    book(c, "Untitled", 3000)->setValueForKey("title", NSPropertyValue{});
    auto order = [&](NSSortCollation collation, bool ascending = true) {
        return titles(fetch("Book", NSKeyPath("year") == 3000, {NSSortDescriptor("title", ascending, collation)}));
    };
    using Titles = std::vector<std::string>;
    // Code point order puts nil first, then uppercase before lowercase, with "Örebro" after all
    // ASCII titles.
    EXPECT_EQ(order(NSSortCollation::CodePoint), (Titles{"<nil>", "Apple", "Oslo", "Zoo", "apple", "zebra", "Örebro"}));
    struct Case {
        std::string locale;
        Titles ascending;
    };
    // English and German sort Ö with O, so "Örebro" precedes "Oslo" (r before s). Swedish treats Ö
    // as a letter after Z.
    for (const auto& lang : {Case{"en_US", {"<nil>", "apple", "Apple", "Örebro", "Oslo", "zebra", "Zoo"}},
                             Case{"de_DE", {"<nil>", "apple", "Apple", "Örebro", "Oslo", "zebra", "Zoo"}},
                             Case{"sv_SE", {"<nil>", "apple", "Apple", "Oslo", "zebra", "Zoo", "Örebro"}}}) {
        SCOPED_TRACE(lang.locale);
        NSLocale::setCurrentLocaleIdentifier(lang.locale);
        EXPECT_EQ(order(NSSortCollation::Localized), lang.ascending);
        // Descending is the exact reverse of ascending, so nil comes last and "Apple" precedes
        // "apple".
        EXPECT_EQ(order(NSSortCollation::Localized, false), Titles(lang.ascending.rbegin(), lang.ascending.rend()));
    }
    // The locale is set again after the loop, so the last case's locale is not left in place.
    NSLocale::setCurrentLocaleIdentifier("");
}

TEST_F(FetchTest, FetchSeesUnsavedInsertsChangesAndDeletionsOfTheContextAndItsParents) {
    auto main = MR_defaultContext();
    // Dune moves to 1999 and "Fresh" is added, while Earthsea (1968) is deleted, none of it saved.
    // The expected list follows from these three edits.
    auto dune = fetch("Book", NSKeyPath("title") == "Dune").at(0);
    dune->setValueForKey("year", 1999);
    book(main, "Fresh", 1999);
    main->deleteObject(fetch("Book", NSKeyPath("year") == 1968).at(0));
    auto visible = [&](std::shared_ptr<NSManagedObjectContext> c) {
        return titles(fetch("Book", NSKeyPath("year") >= 1966, {{"title", true}}, c));
    };
    const std::vector<std::string> expected{"Amélie à Paris", "Dune", "Fresh", "The Left Hand of Darkness"};
    EXPECT_EQ(visible(main), expected);
    // A child of the default context reads through it.
    auto child = MR_context();
    EXPECT_EQ(visible(child), expected);
    auto childDune = MR_inContext(dune, child);
    ASSERT_TRUE(childDune);
    EXPECT_EQ(std::get<std::int64_t>(childDune->valueForKey("year")), 1999);
    // Nothing of it is in the file or in a sibling of the default context.
    EXPECT_EQ(sql("SELECT year FROM Book WHERE title = 'Dune'"), "1965");
    // A private context parented to the root saving context sees only saved data. Earthsea is
    // still there, and Dune is excluded at 1965.
    EXPECT_EQ(titles(fetch("Book", NSKeyPath("year") >= 1966, {{"title", true}},
                           NSManagedObjectContext::contextWithParent(
                               NSManagedObjectContextConcurrencyType::PrivateQueue, MR_rootSavingContext()))),
              (std::vector<std::string>{"A Wizard of Earthsea", "Amélie à Paris", "The Left Hand of Darkness"}));
    // A to-many read sees the pending relationship changes.
    auto leGuin = fetch("Author", NSKeyPath("name") == "Ursula Le Guin").at(0);
    // Pending deletion already hides Earthsea from Le Guin's to-many books.
    EXPECT_EQ(titles(leGuin->objectsForRelationship("books")), std::vector<std::string>{"The Left Hand of Darkness"});
    // Setting the author by ID adds Dune to Le Guin's books before any save, appended after the
    // existing book.
    dune->setValueForKey("author", leGuin->objectID());
    EXPECT_EQ(titles(leGuin->objectsForRelationship("books")),
              (std::vector<std::string>{"The Left Hand of Darkness", "Dune"}));
}

TEST_F(FetchTest, DeleteByPredicateAndNullifiedRelationships) {
    auto main = MR_defaultContext();
    ASSERT_TRUE(MR_deleteAllMatchingPredicate<Author>(NSKeyPath("name") == "Frank Herbert", main));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    auto dune = fetch("Book", NSKeyPath("title") == "Dune").at(0);
    // Deleting Herbert nullifies Dune's author both in the context and in the file, where `sql`
    // reads "<null>".
    EXPECT_EQ(dune->objectForRelationship("author"), nullptr);
    EXPECT_TRUE(isNil(dune->valueForKey("author")));
    EXPECT_EQ(sql("SELECT author FROM Book WHERE title = 'Dune'"), "<null>");
    EXPECT_EQ(sql("SELECT count(*) FROM Author"), "1");
    // Deleting a book drops its tag links in the file.
    ASSERT_TRUE(MR_deleteEntity(dune));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // The seed has four tag links: Earthsea-fantasy, Left Hand-sf, Dune-sf and Dune-fantasy.
    // Deleting Dune removes two of them.
    EXPECT_EQ(sql("SELECT count(*) FROM Z_Book_tags"), "2");
    auto fantasy = fetch("Tag", NSKeyPath("name") == "fantasy").at(0);
    EXPECT_EQ(titles(fantasy->objectsForRelationship("books")), std::vector<std::string>{"A Wizard of Earthsea"});
    // The fetch after reopening reads the saved tag links through a fresh stack.
    reopen();
    EXPECT_EQ(titles(fetch("Book", NSAnyKeyPath("tags.name") == "fantasy")),
              std::vector<std::string>{"A Wizard of Earthsea"});
    EXPECT_EQ(sql("PRAGMA foreign_key_check"), "<none>");
}

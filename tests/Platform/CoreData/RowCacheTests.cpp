// The store's row cache against its file: after any sequence of saves, what
// the cache reads equals what a store opened afresh on the same file reads.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <shared_mutex>

#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreDataTestSupport.h"

namespace {

std::string describe(const NSPropertyValue& v) {
    if (isNil(v)) return "nil";
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return fmt::format("{}d", *d);
    if (auto* s = std::get_if<std::string>(&v)) return fmt::format("\"{}\" ({} bytes)", s->substr(0, 40), s->size());
    return std::get<NSManagedObjectID>(v).URIRepresentation();
}

// Key -> members, leaving out keys whose list went empty.
using Index = std::map<std::int64_t, std::set<std::int64_t>>;
// Maps each key to an ordered set, so two indexes compare equal whatever the order of their
// members, and a key whose list emptied counts the same as a key that is absent.
Index indexOf(const std::unordered_map<std::int64_t, std::vector<std::int64_t>>& m) {
    Index out;
    for (const auto& [key, members] : m)
        if (!members.empty()) out[key] = std::set<std::int64_t>(members.begin(), members.end());
    return out;
}

// The length-taking constructor keeps the embedded NULs; built from a plain literal, the string
// would stop at the first NUL and be just "a".
const std::string kNul("a\0b\0", 4);
const std::string kUtf8 = "Amélie · 東京物語 · 🎬 · Ωμέγα";

}  // namespace

class RowCacheTest : public CoreDataTest {
protected:
    // The running store's cache, row by row and index by index, equals that
    // of a store opened afresh on the file.
    void expectCacheEqualsFile() {
        auto live = MagicalRecord::defaultStoreCoordinator();
        auto model = MagicalRecord::defaultModel();
        // A second coordinator on the same model and file has only the file to read from, so its
        // tables are the reference the live cache must match.
        NSPersistentStoreCoordinator fresh(model);
        std::optional<NSError> error;
        ASSERT_TRUE(fresh.addSQLiteStoreAtPath(path, &error));
        // The live cache is read under its mutex in shared mode for the whole comparison; the lock
        // is released before the fresh store closes.
        std::shared_lock lock(live->cacheMutex());
        for (const auto& e : model->entities()) {
            const auto& a = live->table(*e);
            const auto& b = fresh.table(*e);
            EXPECT_EQ(a.count, b.count) << e->name();
            // Rows are indexed by primary key from 1. The loop runs to the larger of the two
            // sizes, so a row present in only one cache is caught by the ASSERT below.
            for (std::size_t pk = 1; pk < std::max(a.rows.size(), b.rows.size()); ++pk) {
                auto ra = a.row(static_cast<std::int64_t>(pk)), rb = b.row(static_cast<std::int64_t>(pk));
                // ASSERT rather than EXPECT, so values are never read from a row one side lacks.
                ASSERT_EQ(static_cast<bool>(ra), static_cast<bool>(rb)) << e->name() << " " << pk;
                if (!ra) continue;
                for (int s = 0; s < e->slotCount(); ++s)
                    EXPECT_EQ(describe(ra.value(s)), describe(rb.value(s))) << e->name() << " " << pk << " " << s;
            }
            // Reverse indexes are compared only for to-one relationships; to-many links are
            // compared through the joins below.
            for (const auto& rel : e->relationships()) {
                if (rel->isToMany) continue;
                // A slot with no index is treated as an empty one, so "never indexed" and "all
                // lists emptied" compare equal.
                auto ia = a.reverse.count(rel->slot) ? indexOf(a.reverse.at(rel->slot)) : Index();
                auto ib = b.reverse.count(rel->slot) ? indexOf(b.reverse.at(rel->slot)) : Index();
                EXPECT_EQ(ia, ib) << e->name() << "." << rel->name;
            }
        }
        // Each many-to-many join is compared in both directions.
        for (std::size_t j = 0; j < model->joins().size(); ++j) {
            EXPECT_EQ(live->join(static_cast<int>(j)).leftToRight.pairs(),
                      fresh.join(static_cast<int>(j)).leftToRight.pairs());
            EXPECT_EQ(live->join(static_cast<int>(j)).rightToLeft.pairs(),
                      fresh.join(static_cast<int>(j)).rightToLeft.pairs());
        }
        lock.unlock();
        fresh.close();
    }
    // A value as the cache holds it now.
    NSPropertyValue cached(const std::shared_ptr<NSManagedObject>& o, const std::string& key) {
        auto live = MagicalRecord::defaultStoreCoordinator();
        std::shared_lock lock(live->cacheMutex());
        auto row = live->row(o->objectID());
        return row ? row.value(*o->entity().slotForKey(key)) : NSPropertyValue(std::string("<no row>"));
    }
};

// Each kind of column, with the values at its edges, reads back from the
// cache, from a fresh store and from the file alike.
TEST_F(RowCacheTest, EveryColumnKindAndItsEdgeValuesReadBackAsSaved) {
    auto c = MR_defaultContext();
    struct Case {
        NSPropertyValue name, rating, active, born, age;
    };
    // Row 0 holds zeros and an empty string, which is not nil; rows 1 to 3 hold the extremes of
    // each kind; row 4 is all nil, because empty braces make a nil value.
    const std::vector<Case> cases = {
        {std::string(), 0.0, std::int64_t{0}, 0.0, std::int64_t{0}},
        {kNul, -1.5, std::int64_t{1}, 1.7e9, std::numeric_limits<std::int64_t>::min()},
        {kUtf8, std::numeric_limits<double>::infinity(), {}, -62135596800.0, std::numeric_limits<std::int64_t>::max()},
        {std::string(100'000, 'z'), 1e-300, std::int64_t{1}, {}, std::int64_t{-1}},
        {{}, {}, {}, {}, {}},
    };
    std::vector<std::shared_ptr<NSManagedObject>> authors;
    for (const auto& k : cases) {
        auto a = c->insertNewObjectForEntityForName("Author");
        a->setValueForKey("name", k.name);
        a->setValueForKey("rating", k.rating);
        a->setValueForKey("active", k.active);
        a->setValueForKey("born", k.born);
        a->setValueForKey("age", k.age);
        authors.push_back(a);
    }
    // A float column keeps a float's precision, a to-one its target's key.
    auto b = book(c, kUtf8, 1999, authors[1]);
    b->setValueForKey("price", 0.1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(describe(cached(authors[i], "name")), describe(cases[i].name));
        EXPECT_EQ(describe(cached(authors[i], "rating")), describe(cases[i].rating));
        EXPECT_EQ(describe(cached(authors[i], "active")), describe(cases[i].active));
        EXPECT_EQ(describe(cached(authors[i], "born")), describe(cases[i].born));
        EXPECT_EQ(describe(cached(authors[i], "age")), describe(cases[i].age));
    }
    // Compares the whole string rather than describe's text, so the NUL bytes themselves are
    // checked.
    EXPECT_EQ(std::get<std::string>(cached(authors[1], "name")), kNul);
    EXPECT_EQ(std::get<std::string>(cached(authors[3], "name")).size(), 100'000u);
    EXPECT_EQ(describe(cached(b, "price")), describe(static_cast<double>(0.1f)));
    EXPECT_EQ(describe(cached(b, "author")), describe(authors[1]->objectID()));
    // Casting to BLOB makes length count bytes; 4 shows that all the NULs reached the file and the
    // string was not cut at the first one.
    EXPECT_EQ(sql("SELECT length(CAST(name AS BLOB)) FROM Author WHERE Z_PK = " +
                  std::to_string(authors[1]->objectID().primaryKey())),
              "4");
    expectCacheEqualsFile();

    // A fresh context reads the same through fetches that compare and sort in the cache.
    auto local = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                           MR_rootSavingContext());
    auto named = fetch("Author", NSKeyPath("name") == kNul, {}, local);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]->objectID(), authors[1]->objectID());
    auto utf8 = fetch("Book", NSKeyPath("title").contains("東京"), {}, local);
    EXPECT_EQ(utf8.size(), 1u);
    auto byName = fetch("Author", {}, {NSSortDescriptor("name", true)}, local);
    ASSERT_EQ(byName.size(), cases.size());
    EXPECT_TRUE(isNil(byName[0]->valueForKey("name")));
    EXPECT_EQ(std::get<std::string>(byName[1]->valueForKey("name")), "");
    EXPECT_EQ(std::get<std::string>(byName[2]->valueForKey("name")), kUtf8);
    EXPECT_EQ(std::get<std::string>(byName[3]->valueForKey("name")), kNul);
    EXPECT_EQ(std::get<std::string>(byName[4]->valueForKey("name")).size(), 100'000u);
}

// A real column holds no NaN in the file: SQLite stores it as NULL, and so does the cache.
TEST_F(RowCacheTest, NotANumberIsNilInTheCacheAsInTheFile) {
    auto c = MR_defaultContext();
    auto a = author(c, "Nan");
    a->setValueForKey("rating", std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    // typeof gives "null", showing that SQLite stored the NaN as NULL.
    EXPECT_EQ(sql("SELECT typeof(rating) FROM Author"), "null");
    EXPECT_TRUE(isNil(cached(a, "rating")));
    expectCacheEqualsFile();
}

// A save that fails after writing part of its new rows gives every new object
// back exactly the values it had, and the next save writes them.
TEST_F(RowCacheTest, FailedSaveGivesTheNewObjectsBackTheirValues) {
    auto c = MR_defaultContext();
    // The seed row makes the expected count after the failure 1, not 0, so rows written before the
    // failure must have been taken back out.
    book(c, "Seed", 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    auto local = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                           MR_rootSavingContext());
    local->setConfinedToOneSave();
    auto a = author(local, kUtf8);
    std::vector<std::shared_ptr<NSManagedObject>> books;
    for (int i = 0; i < 3000; ++i) {
        // Each title mixes its index, the NUL bytes and up to 299 'x's. Odd i get author a and
        // even i none; price is set only when i % 3 is not 0.
        auto b = book(local, std::to_string(i) + kNul + std::string(static_cast<std::size_t>(i % 300), 'x'), i,
                      i % 2 ? a : nullptr);
        if (i % 3) b->setValueForKey("price", 0.5 * i);
        books.push_back(b);
    }
    // Only 20 pages are allowed beyond the file's current size, too few for 3,000 such rows, so
    // the save fails partway through.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(std::stoll(sql("PRAGMA page_count")) + 20);
    std::optional<NSError> error;
    EXPECT_FALSE(local->save(&error));
    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "1");
    // Every object must still hold exactly what it was given, including nil price and nil author
    // where none was set.
    for (int i = 0; i < 3000; ++i) {
        const auto& b = books[static_cast<std::size_t>(i)];
        ASSERT_EQ(std::get<std::string>(b->valueForKey("title")),
                  std::to_string(i) + kNul + std::string(static_cast<std::size_t>(i % 300), 'x'));
        ASSERT_EQ(std::get<std::int64_t>(b->valueForKey("year")), i);
        ASSERT_EQ(describe(b->valueForKey("price")), describe(i % 3 ? NSPropertyValue(0.5 * i) : NSPropertyValue()));
        ASSERT_EQ(describe(b->valueForKey("author")), describe(i % 2 ? a->objectID() : NSPropertyValue()));
    }
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    // The same context saves again after the cap is lifted.
    ASSERT_TRUE(local->save(&error));
    // 3001 is the seed plus 3,000 books; 1,500 is the odd i in 0..2999.
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "3001");
    EXPECT_EQ(sql("SELECT count(*) FROM Book WHERE author IS NOT NULL"), "1500");
    expectCacheEqualsFile();
}

// Random saves of inserts, updates that turn values nil and back, long, empty
// and odd texts, relationships set and cleared, tags added and removed, and
// deletes: after each, the cache equals the file and every value the test
// wrote.
TEST_F(RowCacheTest, RandomSavesKeepTheCacheEqualToTheFile) {
    // A fixed seed makes every run make the same choices, so a failure can be replayed.
    std::mt19937 random(20261213);
    // Picks uniformly from 0 to n − 1. n must be at least 1, which the callers ensure with their
    // empty checks.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
    // Empty, short, NUL-bearing, multi-byte, long and quote-bearing texts; each must come back
    // exactly as plain data.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            kNul,
                                            kUtf8,
                                            std::string(15, 'q'),
                                            std::string(16, 'r'),
                                            std::string(5000, 'l'),
                                            "O'Brien; DROP TABLE Book"};
    // Nil with chance 15%; otherwise a text from the list, with a number from 0 to 999 appended
    // half the time.
    auto text = [&]() -> NSPropertyValue {
        if (chance(15)) return {};
        return texts[pick(texts.size())] + (chance(50) ? std::to_string(pick(1000)) : "");
    };
    auto number = [&]() -> NSPropertyValue {
        if (chance(20)) return {};
        // Gives values from −1,000,000 to 999,999.
        return static_cast<std::int64_t>(pick(2'000'000)) - 1'000'000;
    };
    auto real = [&]() -> NSPropertyValue {
        if (chance(20)) return {};
        // Dividing by 7 gives most values a fractional part, over about −5000 to 137,857.
        return static_cast<double>(pick(1'000'000)) / 7.0 - 5000.0;
    };

    auto c = MR_defaultContext();
    // What the test wrote, by object.
    std::map<NSManagedObjectID, std::map<std::string, NSPropertyValue>> expected;
    std::vector<std::shared_ptr<NSManagedObject>> authors, books, tags;
    // Records the value read back from the object after setting it, so any conversion the object
    // applies is part of what is expected.
    auto set = [&](const std::shared_ptr<NSManagedObject>& o, const std::string& key, NSPropertyValue v) {
        o->setValueForKey(key, v);
        expected[o->objectID()][key] = o->valueForKey(key);
    };
    // Drops the object from its list and from expected. For an author, it also clears the author
    // of every book that pointed at it, because the check after the save expects those books to
    // read nil.
    auto removeFrom = [&](std::vector<std::shared_ptr<NSManagedObject>>& list, std::size_t i) {
        auto o = list[i];
        list.erase(list.begin() + static_cast<long>(i));
        expected.erase(o->objectID());
        // Rows pointing at a deleted author lose it.
        if (o->entity().name() == "Author")
            for (auto& [id, values] : expected)
                if (auto it = values.find("author"); it != values.end() && it->second == NSPropertyValue(o->objectID()))
                    it->second = NSPropertyValue{};
        c->deleteObject(o);
    };

    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Each round makes 1 to 12 random changes and then saves and checks.
        const std::size_t ops = 1 + pick(12);
        for (std::size_t op = 0; op < ops; ++op) {
            // 0 adds an author; 1 and 2 add a book, so books come twice as often; 3 adds a tag; 4
            // to 7 change books, tag links or authors; 8 deletes.
            switch (pick(9)) {
                case 0: {
                    auto a = c->insertNewObjectForEntityForName("Author");
                    set(a, "name", text());
                    set(a, "rating", real());
                    set(a, "active", chance(50) ? NSPropertyValue(std::int64_t{1}) : NSPropertyValue());
                    set(a, "born", real());
                    set(a, "age", number());
                    authors.push_back(a);
                    break;
                }
                case 1:
                case 2: {
                    auto b = c->insertNewObjectForEntityForName("Book");
                    set(b, "title", text());
                    set(b, "year", number());
                    set(b, "price", real());
                    set(b, "author",
                        !authors.empty() && chance(70) ? NSPropertyValue(authors[pick(authors.size())]->objectID())
                                                       : NSPropertyValue());
                    books.push_back(b);
                    break;
                }
                case 3: {
                    auto t = c->insertNewObjectForEntityForName("Tag");
                    set(t, "name", text());
                    tags.push_back(t);
                    break;
                }
                case 4:
                    if (!books.empty()) {
                        auto& b = books[pick(books.size())];
                        static const char* keys[] = {"title", "year", "price"};
                        std::string key = keys[pick(3)];
                        set(b, key, key == "title" ? text() : key == "year" ? number() : real());
                    }
                    break;
                case 5:
                    if (!books.empty()) {
                        auto& b = books[pick(books.size())];
                        set(b, "author",
                            !authors.empty() && chance(60) ? NSPropertyValue(authors[pick(authors.size())]->objectID())
                                                           : NSPropertyValue());
                    }
                    break;
                // Tag links are not recorded in expected; only expectCacheEqualsFile's join
                // comparison checks them.
                case 6:
                    if (!books.empty() && !tags.empty()) {
                        auto& b = books[pick(books.size())];
                        auto& t = tags[pick(tags.size())];
                        if (chance(65))
                            b->addObjectToRelationship("tags", t);
                        else
                            b->removeObjectFromRelationship("tags", t);
                    }
                    break;
                case 7:
                    if (!authors.empty()) {
                        auto& a = authors[pick(authors.size())];
                        set(a, chance(50) ? "name" : "age",
                            chance(50) ? NSPropertyValue() : (chance(50) ? text() : number()));
                    }
                    break;
                case 8: {
                    auto which = pick(3);
                    auto& list = which == 0 ? authors : which == 1 ? books : tags;
                    if (!list.empty() && chance(60)) removeFrom(list, pick(list.size()));
                    break;
                }
            }
        }
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
        expectCacheEqualsFile();
        // After each save, every value the test wrote to a surviving object must read back from
        // the cache.
        for (const auto& list : {authors, books, tags})
            for (const auto& o : list)
                for (const auto& [key, value] : expected[o->objectID()])
                    ASSERT_EQ(describe(cached(o, key)), describe(value))
                        << o->objectID().URIRepresentation() << " " << key;
    }
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
}

// Rows rewritten again and again leave holes in the cache's slabs; the table
// moves its rows to fresh slabs before those outgrow the rows, and every row
// reads the same after the move.
TEST_F(RowCacheTest, RewrittenRowsMoveToFreshSlabsAndReadTheSame) {
    auto c = MR_defaultContext();
    auto a = author(c, "Keeper");
    std::vector<std::shared_ptr<NSManagedObject>> books;
    // 1,000 titles of 1,000 bytes come to about a megabyte of text; books with i % 3 not 0 get
    // author a.
    for (int i = 0; i < 1000; ++i) books.push_back(book(c, std::string(1000, 'a'), i, i % 3 ? a : nullptr));
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    const auto store = MagicalRecord::defaultStoreCoordinator();
    const auto first = store->cacheFootprint();
    for (int round = 1; round <= 8; ++round) {
        for (auto& b : books)
            b->setValueForKey("title",
                              std::string(1000 + static_cast<std::size_t>(round), static_cast<char>('a' + round)));
        ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    }
    const auto last = store->cacheFootprint();
    const auto live = last.headers + last.cells + last.texts;
    // The rows themselves still take over 1,000,000 bytes, so the allocator bound below is
    // measured against real data.
    EXPECT_GT(live, 1'000'000u);
    // Eight rewrites of a megabyte of rows hold no more than the rows and two slabs.
    EXPECT_LT(last.allocator, 2u * 1024 * 1024) << "first " << first.allocator;
    for (std::size_t i = 0; i < books.size(); ++i)
        ASSERT_EQ(std::get<std::string>(cached(books[i], "title")), std::string(1008, 'i')) << i;
    // books[1] has 1 % 3 ≠ 0, so its author must still be a after the rows move.
    EXPECT_EQ(describe(cached(books[1], "author")), describe(a->objectID()));
    expectCacheEqualsFile();
}

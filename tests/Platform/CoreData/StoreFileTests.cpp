#include <sys/stat.h>
#include <fstream>
#include <sstream>

#include "CoreDataTestSupport.h"
#include "Support/TestFiles.h"

namespace {

// ASSERT inside a void helper returns only from runSql. The EXPECT on exec streams SQLite's
// message when one was set.
void runSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // sqlite3_free accepts a null pointer, so it can run whether or not exec set err.
    sqlite3_free(err);
    sqlite3_close(db);
}

}  // namespace

// After one save the file must use WAL mode and carry user_version 2 and the store's application
// id. It must also hold Z_Book_tags, which stores the Book-tags links.
TEST_F(CoreDataTest, StoreFileIsWalWithSchemaVersionAndTables) {
    auto c = MR_defaultContext();
    book(c, "Dune", 1965);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    EXPECT_EQ(sql("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sql("PRAGMA user_version"), "2");
    EXPECT_EQ(sql("PRAGMA application_id"), std::to_string(kPlovixStoreApplicationId));
    EXPECT_EQ(sql("SELECT title FROM Book"), "Dune");
    EXPECT_EQ(sql("SELECT count(*) FROM sqlite_master WHERE name = 'Z_Book_tags'"), "1");
    EXPECT_TRUE(NSFileManager::defaultManager().fileExistsAtPath(path + "-wal"));
}

// Writes a store with model 1 into a new folder and closes it. It then opens the same file with
// model 2, which must upgrade it in place without an error.
TEST_F(CoreDataTest, OlderFileGainsMissingTablesAndColumnsAndKeepsItsRows) {
    MagicalRecord::cleanUp();
    std::string oldPath = sandbox() + "/old/Test.sqlite";
    MagicalRecord::setDefaultModel(StoreTestModel(1));
    ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(oldPath));
    auto a = author(MR_defaultContext(), "Le Guin");
    book(MR_defaultContext(), "Earthsea", 1968, a);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    MagicalRecord::cleanUp();

    MagicalRecord::setDefaultModel(StoreTestModel(2));
    ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(oldPath));
    // Points the fixture's sql helper at the upgraded file.
    path = oldPath;
    EXPECT_EQ(sql("PRAGMA user_version"), "2");
    auto books = fetch("Book");
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(std::get<std::string>(books[0]->valueForKeyPath("author.name")), "Le Guin");
    // A column added by model 2 reads as nil for rows written before the column existed.
    EXPECT_TRUE(isNil(books[0]->valueForKeyPath("author.age")));
    // The new parts work.
    auto t = MR_defaultContext()->insertNewObjectForEntityForName("Tag");
    t->setValueForKey("name", std::string("fantasy"));
    books[0]->addObjectToRelationship("tags", t);
    // age and the tags relationship are new in model 2. Saving them shows that the upgrade added
    // both the column and the join table.
    books[0]->objectForRelationship("author")->setValueForKey("age", 88);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    EXPECT_EQ(sql("SELECT age FROM Author"), "88");
    EXPECT_EQ(sql("SELECT count(*) FROM Z_Book_tags"), "1");
}

// Files the store must refuse, leaving them exactly as they were.
TEST_F(CoreDataTest, ForeignCorruptOrNewerFilesGiveAnErrorAndStayUntouched) {
    MagicalRecord::cleanUp();
    // Each case names one kind of bad file and writes it at the path it is given.
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
    };
    std::vector<Case> cases = {
        {"text", [](const std::string& p) { writeFile(p, "this is not a database, just some text\n"); }},
        {"other app",
         [](const std::string& p) { runSql(p, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES ('keep');"); }},
        {"newer model",
         [](const std::string& p) {
             // The file carries the store's own application id but user_version 99, above the 2
             // this model writes, so it reads as a file from a newer model.
             runSql(p, "PRAGMA application_id = " + std::to_string(kPlovixStoreApplicationId) +
                           "; PRAGMA user_version = 99; CREATE TABLE Book(Z_PK INTEGER PRIMARY KEY);");
         }},
        {"corrupt",
         [](const std::string& p) {
             // A page size of 1024 bytes and 400 titles of 200 digits spread the table over many
             // pages. The loop below then overwrites bytes 3072 to 6143, which are pages 4 to 6,
             // with one fixed byte.
             runSql(p, "PRAGMA page_size=1024; PRAGMA application_id = " + std::to_string(kPlovixStoreApplicationId) +
                           "; CREATE TABLE Book(Z_PK INTEGER PRIMARY KEY, title TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 400) "
                           "INSERT INTO Book(title) SELECT printf('%0200d', i) FROM n;");
             std::string bytes = readFile(p);
             for (std::size_t i = 3 * 1024; i < 6 * 1024 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
             writeFile(p, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the vector gives each case its own file, bad-0 to bad-3.
        std::string p = sandbox() + "/bad-" + std::to_string(&c - cases.data()) + ".sqlite";
        c.make(p);
        std::string before = readFile(p);
        // The log is cleared so that the message check below sees only this open's output.
        log.clear();
        auto error = MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(p);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, NSCocoaErrorDomain);
        EXPECT_FALSE(error->localizedDescription().empty());
        EXPECT_TRUE(log.contains("Unable to open the store"));
        // The layer still answers, with nothing to show and saves that fail.
        ASSERT_TRUE(MR_defaultContext());
        EXPECT_TRUE(fetch("Book").empty());
        book(MR_defaultContext(), "x", 1);
        std::optional<NSError> saveError;
        // With no store open, a save must fail and report an error rather than succeed silently.
        EXPECT_FALSE(MR_saveOnlySelfAndWait(MR_defaultContext(), &saveError));
        EXPECT_TRUE(saveError.has_value());
        MagicalRecord::cleanUp();
        // cleanUp runs before the comparison, so even a write made on close would be caught.
        EXPECT_EQ(readFile(p), before);
        EXPECT_FALSE(NSFileManager::defaultManager().fileExistsAtPath(p + "-wal"));
    }
}

// Sets attributes of several types and links tags from both sides of the relationship. It then
// saves, reopens the stack and finds the book again by its primary key.
TEST_F(CoreDataTest, ReopenedStoreHasEverySavedValueAndRelationship) {
    auto c = MR_defaultContext();
    auto a = author(c, "Herbert");
    a->setValueForKey("rating", 4.5);
    a->setValueForKey("born", NSDate(-1'700'000'000.0).timeIntervalSince1970());
    a->setValueForKey("active", false);
    auto b = book(c, "Dune", 1965, a);
    b->setValueForKey("price", 9.99);
    auto t1 = c->insertNewObjectForEntityForName("Tag");
    t1->setValueForKey("name", std::string("sf"));
    auto t2 = c->insertNewObjectForEntityForName("Tag");
    t2->setValueForKey("name", std::string("classic"));
    b->addObjectToRelationship("tags", t1);
    t2->addObjectToRelationship("books", b);  // from the other side
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    auto id = b->objectID();
    reopen();
    auto again = MR_defaultContext()->objectWithID(
        NSManagedObjectID(MR_defaultContext()->entityForName("Book"), id.primaryKey()));
    ASSERT_TRUE(again);
    EXPECT_EQ(std::get<std::int64_t>(again->valueForKey("year")), 1965);
    // Compared at float precision, which allows a small rounding difference in the stored price.
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(again->valueForKey("price"))), 9.99f);
    auto ag = again->objectForRelationship("author");
    ASSERT_TRUE(ag);
    // Judged by the values set above, indices 1, 2 and 3 are expected to hold rating, active and
    // born.
    EXPECT_EQ(ag->doubleValue(1), 4.5);
    EXPECT_EQ(ag->boolValue(2), false);
    EXPECT_EQ(ag->dateValue(3)->timeIntervalSince1970(), -1'700'000'000.0);
    EXPECT_EQ(titles(ag->objectsForRelationship("books")), std::vector<std::string>{"Dune"});
    // Both tags must appear in the order sf then classic, including the one linked from the Tag
    // side.
    EXPECT_EQ(titles(again->objectsForRelationship("tags"), "name"), (std::vector<std::string>{"sf", "classic"}));
}

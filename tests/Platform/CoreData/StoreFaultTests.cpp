/*
 * Tests how the Core Data store layer behaves when writing fails: a database that may not grow, a
 * store whose folder cannot be written, and a writer process killed in the middle of a save. The
 * last two tests spawn child processes through registered roles. Each role takes its arguments
 * from the parent and reports how far it got, either through its exit code or through single bytes
 * on standard output. batchCounts turns one grouped SQL query into a map from batch number to row
 * count, so the kill test can check that each batch landed whole. After each fault the tests run
 * integrity_check and reopen the file to confirm which rows survived.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "CoreDataTestSupport.h"
#include "Support/ChildProcess.h"

namespace {

// Rows per batch in the batch writer. The kill test expects each year's count to equal this, so a
// partly committed batch would show up as a smaller number.
constexpr int kBatch = 3000;

// Args: the store, its folder. Saves into a store it may not write, as
// another user when run as root; the exit code says how far it came.
const ChildRoleRegistration kReadOnlyWriter("read-only-store-writer", [](const std::vector<std::string>& args) {
    // Exit codes 9 to 14 each mark the step that went wrong. Exit 0 or 1 means both saves failed
    // as wanted, and 1 also means the stack opened without reporting an error.
    if (args.size() != 2) return 9;
    const std::string& path = args[0];
    const std::string& folder = args[1];
    // When run as root, the child drops to another user id so that the folder's read-only mode
    // applies to it. If dropping fails it exits 10.
    if (geteuid() == 0 && setuid(65534) != 0) return 10;
    if (access(folder.c_str(), W_OK) == 0) return 11;  // still writable: the test cannot stand
    MagicalRecord::setDefaultModel(StoreTestModel());
    // The open error is kept rather than checked here, because the final exit code records whether
    // opening reported one.
    auto openError = MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path);
    auto c = MR_defaultContext();
    if (!c) return 12;
    CoreDataTest::book(c, "Lost", 2);
    std::optional<NSError> error;
    // The default-context save must both fail and fill in an error. Succeeding, or failing without
    // an error, exits 13.
    bool ok = MR_saveOnlySelfAndWait(c, &error);
    if (ok || !error) return 13;
    bool bgDone = false, bgOk = true;
    // The background save must fail too. Its completion block sets bgDone so that the main run
    // loop below can wait for it.
    MagicalRecord::saveWithBlock([](const auto& local) { CoreDataTest::book(local, "Lost too", 3); },
                                 [&](bool s, std::optional<NSError>) {
                                     bgOk = s;
                                     bgDone = true;
                                 });
    // Waits up to 10 seconds for the completion block. Timing out, or a background save that
    // succeeded, exits 14.
    if (!NSRunLoop::mainRunLoop().runUntil([&] { return bgDone; }, 10) || bgOk) return 14;
    MagicalRecord::cleanUp();
    // Returns 0 when opening reported an error and 1 when it did not. The parent accepts either.
    return openError ? 0 : 1;
});

// Args: the store, the first batch number. Saves batches of rows in the
// background until killed, one byte on standard output after each.
const ChildRoleRegistration kBatchWriter("store-batch-writer", [](const std::vector<std::string>& args) {
    // There is no successful exit from this role, because the parent kills it. Exit 2 means the
    // store would not open, 4 a failed save, and 3 a failed write to the pipe.
    if (args.size() != 2) return 9;
    MagicalRecord::setDefaultModel(StoreTestModel());
    if (MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(args[0])) return 2;
    // Every row in a batch gets the batch number as its year. Numbering starts from the argument,
    // so one round's years never mix with another's.
    for (int batch = std::stoi(args[1]);; ++batch) {
        const bool saved = MagicalRecord::saveWithBlockAndWait([&](const auto& local) {
            for (int i = 0; i < kBatch; ++i) CoreDataTest::book(local, "Row", batch);
        });
        if (!saved) return 4;
        char c = 1;
        // The byte is written only after saveWithBlockAndWait returns true. When the parent reads
        // one byte, at least one batch is committed.
        if (write(STDOUT_FILENO, &c, 1) != 1) return 3;
    }
});

// Builds a map from year to row count, both as text. It splits one group_concat result such as
// "0:3000,1:3000" at the commas, then splits each item at its first colon. A result of "<null>"
// means there are no rows and gives an empty map.
std::map<std::string, std::string> batchCounts(CoreDataTest& t,
                                               const std::function<std::string(const std::string&)>& sql) {
    (void)t;
    std::map<std::string, std::string> out;
    auto text = sql("SELECT group_concat(year || ':' || n) FROM (SELECT year, count(*) AS n FROM Book GROUP BY year)");
    std::size_t start = 0;
    while (start < text.size() && text != "<null>") {
        auto comma = text.find(',', start);
        auto item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto colon = item.find(':');
        out[item.substr(0, colon)] = item.substr(colon + 1);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

TEST_F(CoreDataTest, FullDiskFailsTheSaveWithAnErrorAndKeepsTheStoreIntact) {
    auto main = MR_defaultContext();
    book(main, "Existing", 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(main));
    // The page count after the first save becomes the file's limit, so the 2000 rows of
    // 200-character titles that follow cannot fit.
    auto pages = std::stoll(sql("PRAGMA page_count"));
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(pages);

    std::optional<NSError> error;
    bool ok = backgroundSave(
        [](const auto& local) {
            for (int i = 0; i < 2000; ++i) book(local, std::string(200, 'x'), 1000 + i);
        },
        &error);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, NSPersistentStoreSaveError);
    EXPECT_EQ(error->userInfo["NSSQLiteErrorDomain"], 13);  // SQLITE_FULL
    EXPECT_EQ(fetch("Book").size(), 1u);

    // A failed default-context save keeps its changes for the next try.
    book(main, std::string(100000, 'y'), 2);
    // A 100000-character title cannot fit under the same page cap, so this save fails too.
    EXPECT_FALSE(MR_saveOnlySelfAndWait(main, &error));
    EXPECT_TRUE(main->hasChanges());
    // Raising the cap lets the same pending changes save without inserting them again. That gives
    // two rows: "Existing" and the long title.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    EXPECT_TRUE(MR_saveOnlySelfAndWait(main));
    EXPECT_EQ(sql("SELECT count(*) FROM Book"), "2");
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
}

// Saves one row and closes the stack. It then makes the store file and its folder read-only and
// runs the writer child, whose saves must fail.
TEST_F(CoreDataTest, ReadOnlyStoreFolderMakesSavesFailWithoutCrashOrDamage) {
    book(MR_defaultContext(), "Kept", 1);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    MagicalRecord::cleanUp();
    auto folder = NSDeletingLastPathComponent(path);
    // Let an unprivileged child reach the folder, then take writing away.
    for (std::string p = folder; p.size() > 1; p = NSDeletingLastPathComponent(p)) {
        chmod(p.c_str(), 0755);
        // Stops at /tmp or at a path of five characters or fewer, so the loop never changes modes
        // near the filesystem root.
        if (p == "/tmp" || p.size() <= 5) break;
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The folder loses write permission as well as the file, so the child can neither change the
    // store nor create new files beside it.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    int status = spawnChildRole("read-only-store-writer", {path, folder}).wait(60);
    // Modes are restored before any check, so the reopen below and the fixture's cleanup work even
    // when the child failed.
    chmod(folder.c_str(), 0755);
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(status == 0 || status == 1) << "child status " << status;
    ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path));
    EXPECT_EQ(titles(fetch("Book")), std::vector<std::string>{"Kept"});
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
}

// SIGKILL while large background saves run: every save is in the file whole or not at all.
TEST_F(CoreDataTest, KillDuringLargeBackgroundSaveLeavesAllOrNothing) {
    // Closes the fixture's own stack so that only the child writes to the file while it runs.
    MagicalRecord::cleanUp();
    for (int round = 0; round < 3; ++round) {
        ChildProcess::Options options;
        options.out = ChildProcess::Stream::Pipe;
        // Round r starts its batch numbers at r*1000, which keeps the three rounds' years apart.
        auto writer = spawnChildRole("store-batch-writer", {path, std::to_string(round * 1000)}, options);
        ASSERT_TRUE(writer.started());
        // Let it commit a batch, then kill it somewhere inside a later one.
        char c;
        ASSERT_EQ(read(writer.output(), &c, 1), 1);
        // Sleeps 3, 10 and then 17 milliseconds in rounds 0 to 2, so the kill lands at different
        // points in a later batch.
        usleep(static_cast<useconds_t>(3000 + round * 7000));
        writer.signal(SIGKILL);
        // The expected result -SIGKILL marks death by that signal rather than a normal exit with
        // one of the role's codes.
        ASSERT_EQ(writer.wait(30), -SIGKILL);

        EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
        auto counts = batchCounts(*this, [&](const std::string& q) { return sql(q); });
        EXPECT_FALSE(counts.empty());
        // Any year holding fewer than kBatch rows would mean a batch was partly committed.
        for (const auto& [batch, n] : counts) EXPECT_EQ(n, std::to_string(kBatch)) << "batch " << batch;
        // The store opens and shows the same rows.
        ASSERT_FALSE(MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path));
        std::size_t total = 0;
        for (const auto& [_, n] : counts) total += std::stoul(n);
        // counts covers every year in the file, so the total includes rows from earlier rounds as
        // well as this one.
        EXPECT_EQ(fetch("Book").size(), total);
        MagicalRecord::cleanUp();
    }
}

/*
 * Tests the shared CleanupManager. A run checks each version marked downloaded: a missing file, or
 * one under 3,072,000 bytes, clears isDownloaded and posts a removal, and the run date is stored.
 * Runs within two days of the stored date are skipped. runCleanup clears the log, starts a run,
 * waits for it to finish and drains the main queue.
 */
#include <gtest/gtest.h>

#include "Foundation/NSUserDefaults.h"
#include "Managers/CleanupManager.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"

namespace {

using json = nlohmann::json;

class CleanupManagerTest : public CatalogueStoreTest {
protected:
    // Clearing the log first makes each contains check see only this run's lines.
    void runCleanup() {
        log.clear();
        CleanupManager::shared()->cleanup();
        ASSERT_TRUE(runUntil([] { return !CleanupManager::shared()->isCleaningInProgress(); }));
        drainMainQueue();
    }
    std::shared_ptr<LanguageEntity> downloaded(std::int64_t type, std::int64_t id) {
        // Builds a downloaded version whose title id is ten times the version id, so the two ids
        // differ.
        auto l = makeLanguage(makeUnit(makeGroup(makeTitle(type, id * 10), 1), 1), id);
        l->setIsDownloaded(true);
        return l;
    }
};

TEST_F(CleanupManagerTest, FirstRunWithNothingDownloadedStoresTheDate) {
    runCleanup();
    EXPECT_TRUE(removals.empty());
    EXPECT_TRUE(log.contains("[CleanupManager] Cleaning...."));
    EXPECT_TRUE(log.contains("[CleanupManager] Finish cleaning..."));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().dateForKey(kLastCleanupCheckDate), NSDate::date());
}

TEST_F(CleanupManagerTest, RunsAtMostEveryTwoDays) {
    runCleanup();
    const double lastRun = clock().now();
    // 172,800 seconds is two days: 0.1 s short of it is still skipped, and exactly two days runs.
    clock().set(lastRun + 172'799.9);
    runCleanup();
    EXPECT_TRUE(log.contains("[CleanupManager] Cleanup not needed"));
    EXPECT_FALSE(log.contains("Cleaning...."));
    clock().set(lastRun + 172'800);
    runCleanup();
    EXPECT_TRUE(log.contains("[CleanupManager] Cleaning...."));

    // A stored date in the future (the clock was set back) does not hold it off.
    NSUserDefaults::standardUserDefaults().setDate(NSDate::dateWithTimeIntervalSinceNow(86'400), kLastCleanupCheckDate);
    runCleanup();
    EXPECT_TRUE(log.contains("[CleanupManager] Cleaning...."));
}

TEST_F(CleanupManagerTest, DropsMissingAndShortFilesOnly) {
    auto missing = downloaded(1, 1);
    auto shortFile = downloaded(2, 2);
    auto exact = downloaded(0, 3);
    auto notDownloaded = makeLanguage(makeUnit(makeGroup(makeTitle(0, 40), 0), 0), 4);
    save();
    // 3,071,999 bytes is one below the bound and is removed; the file of exactly 3,072,000 bytes
    // is kept.
    writeFile(downloadedPath(2, 2), 3'071'999);
    writeFile(downloadedPath(0, 3), 3'072'000);
    // A file for a version not marked downloaded is left alone whatever its size.
    writeFile(downloadedPath(0, 4), 10);

    runCleanup();

    EXPECT_EQ(missing->isDownloaded(), false);
    EXPECT_EQ(shortFile->isDownloaded(), false);
    EXPECT_FALSE(exists(downloadedPath(2, 2)));
    EXPECT_EQ(exact->isDownloaded(), true);
    EXPECT_TRUE(exists(downloadedPath(0, 3)));
    EXPECT_TRUE(exists(downloadedPath(0, 4)));
    // Notifications may arrive in any order, so they are sorted before comparing; each names the
    // title type and the version id.
    std::sort(removals.begin(), removals.end());
    EXPECT_EQ(removals, (std::vector<json>{{{"type", 1}, {"id", 1}}, {{"type", 2}, {"id", 2}}}));
}

TEST_F(CleanupManagerTest, AFileWhoseSizeCannotBeReadIsKept) {
    auto unreadable = downloaded(1, 5);
    save();
    // A folder where the file should be: it exists, but has no file size.
    std::filesystem::create_directories(downloadedPath(1, 5));
    runCleanup();
    EXPECT_EQ(unreadable->isDownloaded(), true);
    EXPECT_TRUE(exists(downloadedPath(1, 5)));
    EXPECT_TRUE(removals.empty());
}

TEST_F(CleanupManagerTest, ASecondCallDuringARunStartsNothing) {
    log.clear();
    CleanupManager::shared()->cleanup();
    CleanupManager::shared()->cleanup();
    // Two cleanup calls and a direct startCleaning during one run must still log a single run.
    CleanupManager::shared()->startCleaning();
    ASSERT_TRUE(runUntil([] { return !CleanupManager::shared()->isCleaningInProgress(); }));
    auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[CleanupManager] Cleaning...."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[CleanupManager] Finish cleaning..."), 1);
}

}  // namespace

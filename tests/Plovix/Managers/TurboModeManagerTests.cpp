// The download limit and turbo mode, the turbo-mode hint, and the idle timer
// while the queue holds downloads.
#include <gtest/gtest.h>

#include "Foundation/NSUserDefaults.h"
#include "Plovix/Managers/DownloadsTestSupport.h"

namespace {

// Runs downloads through the queue and its limit; the ids given to episode are read back as
// languageId, so waiting() and running() list the same numbers the tests pass to addSilent.
class TurboModeManagerTest : public DownloadsTest {
protected:
    // Adds n silent downloads, each created a moment after the one before
    // (well within the silence a transfer survives), ids from `first` on.
    void addSilent(std::int64_t first, int n) {
        // Covers first to first+n-1, e.g. addSilent(16, 1) adds 16 alone.
        for (std::int64_t id = first; id < first + n; ++id) {
            // A fatal assertion here returns only from this helper, not from the test.
            ASSERT_EQ(add(episode(id, silentURL(), 1e7)), true) << id;
            // Spacing the creation times makes oldest-first order match id order.
            advance(0.01);
        }
    }
    // Items held back by the limit, sorted ascending; an item without languageId shows as -1.
    static std::vector<std::int64_t> waiting() {
        std::vector<std::int64_t> ids;
        for (const auto& i : queue()->downloadItems())
            if (i->itemWaitQueueLimit()) ids.push_back(i->download()->languageId().value_or(-1));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Items with a live transfer, sorted ascending.
    static std::vector<std::int64_t> running() {
        std::vector<std::int64_t> ids;
        for (const auto& i : queue()->downloadItems())
            if (i->hasTransfer()) ids.push_back(i->download()->languageId().value_or(-1));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // What the store says waits.
    static std::vector<std::int64_t> storedWaiting() {
        std::vector<std::int64_t> ids;
        // The store query sorts by languageId and keeps only rows flagged waitingByLimit.
        for (const auto& d : MR_findAllSortedBy<DownloadEntity>("languageId", true, NSKeyPath("waitingByLimit") == true,
                                                                MR_defaultContext()))
            ids.push_back(d->languageId().value_or(-1));
        return ids;
    }
    // Includes both ends: range(2, 21) holds 20 ids.
    static std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> ids;
        for (auto id = from; id <= to; ++id) ids.push_back(id);
        return ids;
    }
};

// Counts every state change the limit reports, on and off alike.
struct Delegate : TurboModeManagerDelegate {
    int changes = 0;
    void turboModeStateChanged() override { ++changes; }
};

// With the default limit of one, the second download waits paused by the application.
TEST_F(TurboModeManagerTest, OneDownloadAtATimeAndAPauseHandsOnTheSlot) {
    EXPECT_EQ(limit()->downloadsCountForCurrentMode(), 1);
    addSilent(1, 2);
    EXPECT_EQ(waiting(), std::vector<std::int64_t>{2});
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByApplication);
    EXPECT_EQ(running(), std::vector<std::int64_t>{1});
    EXPECT_EQ(limit()->limitedItem(), item(2));
    EXPECT_EQ(limit()->nonLimitedItemsCount(), 1);

    // Pausing the running one while another waits puts it back in line as paused by the
    // application, not by the user, and hands the transfer to 2.
    queue()->pauseDownload(item(1));
    EXPECT_EQ(waiting(), std::vector<std::int64_t>{1});
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByApplication);
    EXPECT_EQ(running(), std::vector<std::int64_t>{2});
    EXPECT_EQ(item(2)->state(), DownloadStateDownloading);
    EXPECT_EQ(storedWaiting(), std::vector<std::int64_t>{1});

    // The paused one starts by itself when the running one is gone.
    queue()->stopDownload(item(2));
    // Stopping 2 frees the slot, so 1 resumes and the stored waiting flags clear.
    EXPECT_EQ(running(), std::vector<std::int64_t>{1});
    EXPECT_TRUE(waiting().empty());
    EXPECT_TRUE(storedWaiting().empty());
}

TEST_F(TurboModeManagerTest, ANewDownloadTakesTheSlotOfAUserPausedOne) {
    addSilent(1, 1);
    queue()->pauseDownload(item(1));
    // With nothing waiting, the pause counts as the user's own.
    ASSERT_EQ(item(1)->state(), DownloadStatePausedByUser);
    EXPECT_EQ(limit()->pausedItem(), item(1));

    // Paced so that it cannot finish before its state is read back below.
    constexpr std::uint64_t size = 300'000;
    ASSERT_EQ(add(episode(2, mediaURL("file", size, "chunk=100000&pace=250"), static_cast<double>(size))), true);
    EXPECT_EQ(running(), std::vector<std::int64_t>{2});
    EXPECT_EQ(waiting(), std::vector<std::int64_t>{1});
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByApplication);
    // Pending state saves are flushed before the store is read.
    flushStateSaves();
    EXPECT_EQ(storedDownload(1)->downloadState(), 2);

    // Once the new one is finished the old one goes on.
    ASSERT_TRUE(runUntil([] { return !item(2); }, 20));
    EXPECT_EQ(running(), std::vector<std::int64_t>{1});
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
}

TEST_F(TurboModeManagerTest, InTurboModeFifteenRunAndAUserPausedOneMakesRoom) {
    limit()->enableTurboMode(true);
    // All fifteen start, so nothing waits.
    addSilent(1, 15);
    EXPECT_EQ(limit()->downloadsCountForCurrentMode(), 15);
    EXPECT_TRUE(waiting().empty());
    queue()->pauseDownload(item(5));
    EXPECT_EQ(item(5)->state(), DownloadStatePausedByUser);

    // The new one takes the user-paused item's slot, and 5 turns into a waiting,
    // application-paused item.
    addSilent(16, 1);
    EXPECT_TRUE(item(16)->hasTransfer());
    EXPECT_EQ(waiting(), std::vector<std::int64_t>{5});
    EXPECT_EQ(item(5)->state(), DownloadStatePausedByApplication);

    // Without a user-paused one the sixteenth waits.
    addSilent(17, 1);
    // All fifteen slots are full and 5 no longer counts as user-paused, so 17 joins it in line.
    EXPECT_EQ(waiting(), (std::vector<std::int64_t>{5, 17}));
}

TEST_F(TurboModeManagerTest, SwitchingTurboModeOnStartsTheOldestWaitingOnesUpToFifteen) {
    // With the limit of one, 1 runs and 2 to 21 wait.
    addSilent(1, 21);
    ASSERT_EQ(waiting(), range(2, 21));
    auto delegate = std::make_shared<Delegate>();
    limit()->setDelegate(delegate);

    // Turning it on starts the fourteen oldest waiting ones, 2 to 15, and notifies the delegate
    // once.
    limit()->enableTurboMode(true);
    EXPECT_TRUE(limit()->turboModeEnabled());
    EXPECT_EQ(delegate->changes, 1);
    EXPECT_EQ(waiting(), range(16, 21));
    EXPECT_EQ(running(), range(1, 15));
    EXPECT_EQ(storedWaiting(), range(16, 21));
    // Reloading defaults shows the flag was written, not just held in memory.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(kTurboModeEnabledKey));

    // A paused download joins the waiting ones, which start oldest first: 1
    // makes way for 16, then starts again when 2 is paused, and so on.
    for (std::int64_t id : {1, 2, 3}) queue()->pauseDownload(item(id));
    EXPECT_EQ(waiting(), (std::vector<std::int64_t>{3, 17, 18, 19, 20, 21}));
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    EXPECT_EQ(item(3)->state(), DownloadStatePausedByApplication);
    // Stopping 4 frees a slot for the oldest waiting one, 3.
    queue()->stopDownload(item(4));
    EXPECT_EQ(waiting(), range(17, 21));
    EXPECT_EQ(limit()->nonLimitedItemsCount(), 15);
}

TEST_F(TurboModeManagerTest, ARemovalStartsOneWaitingDownloadEvenWithRoomForMore) {
    addSilent(1, 4);
    ASSERT_EQ(waiting(), range(2, 4));
    // The next run starts in turbo mode with the stored flags.
    NSUserDefaults::standardUserDefaults().setBool(true, kTurboModeEnabledKey);
    // Written to disk before the relaunch so the next run starts in turbo mode.
    NSUserDefaults::standardUserDefaults().synchronize();
    relaunch();
    queue()->restoreDownloads();
    // Lets the restore settle before states are read.
    advance(1);
    ASSERT_TRUE(limit()->turboModeEnabled());
    // The restored waiting flags are kept as stored despite room for fifteen.
    EXPECT_EQ(waiting(), range(2, 4));
    // Only 2 starts; 3 and 4 keep waiting.
    queue()->stopDownload(item(1));
    EXPECT_EQ(running(), std::vector<std::int64_t>{2});
    EXPECT_EQ(waiting(), range(3, 4));
}

TEST_F(TurboModeManagerTest, TurboModeLastsUntilTheQueueEmpties) {
    auto delegate = std::make_shared<Delegate>();
    limit()->setDelegate(delegate);
    limit()->enableTurboMode(true);
    // Turbo mode is on with an empty queue; nothing runs.
    EXPECT_TRUE(running().empty());

    // A real 200,000-byte file that finishes, while silent 2 stays queued.
    ASSERT_EQ(add(episodeFile(1, 200'000)), true);
    addSilent(2, 1);
    ASSERT_TRUE(runUntil([] { return !item(1); }, 20));
    // Still on because 2 remains; no second notice yet.
    EXPECT_TRUE(limit()->turboModeEnabled());
    EXPECT_EQ(delegate->changes, 1);

    // Stopping the last queued item turns turbo mode off and notifies again.
    queue()->stopDownload(item(2));
    EXPECT_FALSE(limit()->turboModeEnabled());
    EXPECT_EQ(delegate->changes, 2);
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(kTurboModeEnabledKey));
    // The flag stays stored as boolean false, not removed.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey(kTurboModeEnabledKey).is_boolean());

    // Granted again with nothing queued, it stays on.
    limit()->enableTurboMode(true);
    // Enabling it with an empty queue counts as a third change.
    EXPECT_EQ(delegate->changes, 3);
    EXPECT_TRUE(limit()->turboModeEnabled());
}

TEST_F(TurboModeManagerTest, TheHintIsOfferedOncePerInstall) {
    // The first ask uses up the hint.
    EXPECT_TRUE(limit()->shouldShowTurboModeHint());
    EXPECT_FALSE(limit()->shouldShowTurboModeHint());
    // Written to disk so the used-up hint survives the relaunch.
    NSUserDefaults::standardUserDefaults().synchronize();
    relaunch();
    EXPECT_FALSE(limit()->shouldShowTurboModeHint());
}

TEST_F(TurboModeManagerTest, TheIdleTimerIsOffWhileTheQueueHoldsAnything) {
    auto app = UIApplication::sharedApplication();
    auto sleep = AppSleepManager::shared();
    addSilent(1, 2);
    // Neither item transfers now, yet both still count as active downloads.
    item(1)->pauseDownloadByApplication();
    EXPECT_EQ(queue()->activeDownloadsCount(), 2);
    EXPECT_TRUE(running().empty());
    EXPECT_TRUE(app->isIdleTimerDisabled());
    // An update that ends meanwhile leaves it off.
    sleep->updateIsActive(true);
    sleep->updateIsActive(false);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    queue()->stopDownload(item(1));
    EXPECT_TRUE(app->isIdleTimerDisabled());
    queue()->stopDownload(item(2));
    EXPECT_EQ(queue()->activeDownloadsCount(), 0);
    // The timer comes back only when the active count reaches zero.
    EXPECT_FALSE(app->isIdleTimerDisabled());
    EXPECT_FALSE(sleep->isDownloadActive());
}

}  // namespace

// The download queue: adds, the user's controls, completion checks, the
// restore at launch, the return to the foreground and the network.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Managers/RequestsManager.h"
#include "Plovix/Managers/DownloadsTestSupport.h"
#include "Support/FullDisk.h"
#include "Support/StoreRefusal.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Alert texts as the tests read them: title, message and button joined by " / ".
const std::string kNoSpaceAlert = "Plovix / Sorry, there is no free space your hard drive! / Cancel";
const std::string kMismatchAlert = "Plovix / Sorry, but this file is not available now. Try again later. / Cancel";
const std::string kNotSavedAlert = "Error! / File cannot be saved! / Cancel";

// Keeps every progress report in order, so tests can check that the figures do not go back.
struct ProgressLog : DownloadItemDelegate {
    std::vector<float> heard;
    void progressUpdated(float progress, DownloadItem&) override { heard.push_back(progress); }
};

class DownloadVideoManagerTest : public DownloadsTest {
protected:
    // A download counts as finished once the queue has no item for the language; the wait lasts up
    // to 20.
    bool finished(std::int64_t languageId) {
        return runUntil([&] { return !item(languageId); }, 20);
    }

    // Episode 7 ended as a file of the wrong size: nothing of it is left, the
    // user is told and the log says why.
    void expectEndedAsTheWrongSize(const std::string& why) {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kMismatchAlert});
        EXPECT_FALSE(fs::exists(partialFile(7)));
        EXPECT_FALSE(fs::exists(completeFile(7)));
        EXPECT_FALSE(storedDownload(7));
        // EXPECT_NE against true accepts a flag that is false or unset.
        EXPECT_NE(language(7)->isDownloaded(), true);
        EXPECT_TRUE(downloaded.empty());
        // The log line names the title, season, episode, language and the 1_7 key, then gives the
        // reason passed in.
        EXPECT_TRUE(
            log.contains("[DownloadVideoManager] The download of \"Show\" (Season 2. Episode 7. (EN)) [1_7] "
                         "ended: " +
                         why));
    }
};

TEST_F(DownloadVideoManagerTest, AnAddedDownloadRunsAndEndsAsADownloadedLanguage) {
    constexpr std::uint64_t size = 2'000'000;
    auto quality = episodeFile(7, size);
    // Before the first add there is no queue entry and no downloads folder; the add creates the
    // folder.
    EXPECT_FALSE(queue()->languageInQueue(quality->language()));
    EXPECT_FALSE(fs::exists(downloadsFolderPath()));

    // An accepted add starts at once: one downloading item with a transfer, one counter change and
    // one status change.
    ASSERT_EQ(add(quality), true);
    EXPECT_TRUE(fs::is_directory(downloadsFolderPath()));
    EXPECT_EQ(queuedLanguages(), std::vector<std::int64_t>{7});
    EXPECT_TRUE(queue()->languageInQueue(quality->language()));
    EXPECT_FALSE(queue()->languageInQueue(nullptr));
    // The idle timer is disabled while a download runs, so the device does not sleep during it.
    EXPECT_EQ(item(7)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(7)->hasTransfer());
    EXPECT_EQ(queue()->activeDownloadsCount(), 1);
    EXPECT_EQ(counterChanges, 1);
    EXPECT_EQ(statusChanges, 1);
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    auto stored = storedDownload(7);
    ASSERT_TRUE(stored);
    // A download that started at once is stored as not waiting for the limit.
    EXPECT_EQ(stored->waitingByLimit(), false);

    // At the end the complete file holds exactly 2,000,000 bytes and the partial file is gone. The
    // language is marked with grade 2, the current date and the group title "Show - Season 2".
    ASSERT_TRUE(finished(7));
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
    EXPECT_FALSE(fs::exists(partialFile(7)));
    auto lang = language(7);
    EXPECT_EQ(lang->isDownloaded(), true);
    EXPECT_EQ(lang->downloadedQualityGrade(), 2);
    EXPECT_EQ(lang->downloadedDate(), NSDate::date());
    EXPECT_EQ(lang->downloadedGroupTitle(), "Show - Season 2");
    EXPECT_TRUE(lang->hasDownloadedVideoFile());
    // One downloaded notification with type 1 and id 7. The record is then dropped, the counter
    // changes a second time, there are no active downloads and the idle timer is back on.
    EXPECT_EQ(downloaded, (std::vector<json>{{{"type", 1}, {"id", 7}}}));
    EXPECT_FALSE(storedDownload(7));
    EXPECT_EQ(counterChanges, 2);
    EXPECT_EQ(queue()->activeDownloadsCount(), 0);
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(DownloadVideoManagerTest, ALanguageAlreadyQueuedIsResumedNotAddedAgain) {
    ASSERT_EQ(add(episode(7, silentURL(), 1e7)), true);
    // pauseDownload on the queue is a pause by the user.
    queue()->pauseDownload(item(7));
    ASSERT_EQ(item(7)->state(), DownloadStatePausedByUser);
    // A second quality of the same language, grade 3, serving a 1,000-byte file.
    auto other = makeQuality(language(7), 3, mediaURL("file", 1000), 1000);
    save();
    const auto changes = counterChanges;

    // Another quality of the same language: the user's pause holds.
    EXPECT_EQ(add(other), false);
    // The add returns false with the "already in queue" alert. No second record is stored, and
    // neither the pause nor the counter changes.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Plovix / This video already in queue. / OK"});
    EXPECT_EQ(item(7)->state(), DownloadStatePausedByUser);
    EXPECT_EQ(all<DownloadEntity>().size(), 1u);
    EXPECT_EQ(counterChanges, changes);

    // An application-paused one starts again.
    queue()->resumeDownload(item(7));
    // After the resume, a pause by the application puts the item in the state that a repeated add
    // starts again.
    item(7)->pauseDownloadByApplication();
    ASSERT_EQ(item(7)->state(), DownloadStatePausedByApplication);
    EXPECT_EQ(add(other), false);
    EXPECT_EQ(item(7)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(7)->hasTransfer());
    EXPECT_EQ(queue()->activeDownloadsCount(), 1);
}

TEST_F(DownloadVideoManagerTest, NothingComesOfAQualityWithoutASizeOrAWebAddress) {
    struct Case {
        std::string url;
        double size;
    };
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    queue()->pauseDownload(item(1));
    // Each case lacks a size or an http address: a zero size, an ftp address, a file address and
    // an empty address.
    const std::vector<Case> cases = {
        {mediaURL("file", 1000), 0}, {"ftp://127.0.0.1/x.mp4", 1000}, {"file:///etc/passwd", 1000}, {"", 1000}};
    // Ids start at 11, so none of them collides with the paused language 1.
    std::int64_t id = 10;
    for (const auto& c : cases) {
        auto quality = episode(++id, c.url, c.size);
        EXPECT_EQ(add(quality), false) << c.url;
        EXPECT_EQ(alertTexts().back(), "Plovix / File Missed... / Cancel");
        EXPECT_FALSE(storedDownload(id));
    }
    // A null quality is refused without an alert, so the alert count still equals the four cases.
    auto noQuality = add(nullptr);
    EXPECT_EQ(noQuality, false);
    EXPECT_EQ(alertTexts().size(), cases.size());
    EXPECT_EQ(queuedLanguages(), std::vector<std::int64_t>{1});
    // The user's paused download was left as it was.
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByUser);
    // None of the refusals made room by moving the user-paused download into the limit's wait.
    EXPECT_EQ(item(1)->itemWaitQueueLimit(), false);
}

struct SpaceCase {
    const char* name;
    std::int64_t extra;  // free bytes beyond "file - partial + margin"
    bool accepted;
};
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class FreeSpaceTest : public DownloadVideoManagerTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(FreeSpaceTest, TheRestOfTheFileAndTheMarginMustFitStrictly) {
    const auto& c = GetParam();
    // Worked example: 5,000,000 minus the 1,200,000 on disk leaves 3,800,000 to fetch. roomFor
    // adds the margin to that, and the add needs at least one byte more than the sum.
    constexpr std::int64_t size = 5'000'000, partial = 1'200'000;
    // A user-paused download the limit would make room by.
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    queue()->pauseDownload(item(1));
    auto quality = episode(7, silentURL(), size);
    ::writeFile(partialFile(7), fixtures::mediaBytes(0, partial));
    freeBytes = roomFor(size - partial) + c.extra;

    // Equal free space is refused; the test name calls the fit strict.
    EXPECT_EQ(add(quality), c.accepted);
    EXPECT_EQ(static_cast<bool>(storedDownload(7)), c.accepted);
    EXPECT_EQ(static_cast<bool>(item(7)), c.accepted);
    // Room for a new download is only made when it is accepted.
    EXPECT_EQ(item(1)->itemWaitQueueLimit(), c.accepted);
    EXPECT_EQ(item(1)->state(), c.accepted ? DownloadStatePausedByApplication : DownloadStatePausedByUser);
    EXPECT_EQ(alertTexts(), c.accepted ? std::vector<std::string>{} : std::vector<std::string>{kNoSpaceAlert});
    // The partial file stays whether the add was accepted or not.
    EXPECT_TRUE(fs::exists(partialFile(7)));

    // The user's resume asks the same question.
    if (c.accepted) return;
    // Item 1 has nothing on disk, so it needs roomFor its full 10,000,000 plus one byte. Exactly
    // that amount is refused with a second alert.
    freeBytes = roomFor(10'000'000);
    queue()->resumeDownload(item(1));
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByUser);
    EXPECT_EQ(alertTexts().size(), 2u);
    freeBytes += 1;
    queue()->resumeDownload(item(1));
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
}

INSTANTIATE_TEST_SUITE_P(Boundary, FreeSpaceTest,
                         ::testing::Values(SpaceCase{"OneByteShort", -1, false}, SpaceCase{"Equal", 0, false},
                                           SpaceCase{"OneByteMore", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadVideoManagerTest, AnUnreadableFreeSpaceCountsAsNone) {
    // A free-space reading that yields nothing counts as zero bytes, so even a 1,000-byte file is
    // refused, and the log names the error domain.
    NSFileManager::setFreeSpaceFunction([](const std::string&) { return std::nullopt; });
    EXPECT_EQ(add(episode(7, silentURL(), 1000)), false);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kNoSpaceAlert});
    EXPECT_TRUE(log.contains("[DownloadVideoManager] Error Obtaining System Memory Info: Domain = NSCocoaErrorDomain"));
    EXPECT_EQ(queue()->freeDiskspace(), 0u);
}

struct CompletionCase {
    const char* name;
    double declared;  // the size the quality announced; the file has 1,000,000 bytes
    bool marked;
    const char* why;  // what the log says of a download that ended unmarked
};
void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class CompletionTest : public DownloadVideoManagerTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionTest, OnlyTheExactSizeMarksTheLanguage) {
    const auto& c = GetParam();
    // The quality declares c.declared bytes, while the server sends a 1,000,000-byte file.
    ASSERT_EQ(add(episode(7, mediaURL("file", 1'000'000), c.declared)), true);
    ASSERT_TRUE(finished(7));
    EXPECT_EQ(language(7)->isDownloaded().value_or(false), c.marked);
    EXPECT_EQ(downloaded.size(), c.marked ? 1u : 0u);
    // A download that ends unmarked leaves no complete file; the message is printed when one does
    // remain.
    EXPECT_EQ(fs::exists(completeFile(7)), c.marked) << "a file of the wrong size stays behind";
    EXPECT_FALSE(fs::exists(partialFile(7)));
    EXPECT_FALSE(storedDownload(7));
    EXPECT_EQ(alertTexts(), c.marked ? std::vector<std::string>{} : std::vector<std::string>{kMismatchAlert});
    EXPECT_EQ(log.contains("[DownloadVideoManager] The download of"), !c.marked);
    EXPECT_TRUE(c.marked || log.contains(c.why)) << c.why;
    EXPECT_EQ(queue()->activeDownloadsCount(), 0);
}

// Declared 999,999: the download ends as soon as more than that arrives. Declared 1,000,001: it
// ends when the server's file turns out to hold 1,000,000. Only 1,000,000 marks the language.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CompletionTest,
    ::testing::Values(CompletionCase{"OneByteShorter", 999'999, false,
                                     "ended: the server sends more than the 999999 bytes expected"},
                      CompletionCase{"Exact", 1'000'000, true, ""},
                      CompletionCase{"OneByteLonger", 1'000'001, false,
                                     "ended: the server's file has 1000000 bytes where 1000001 "
                                     "were expected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadVideoManagerTest, OneMismatchAlertAtATime) {
    // Turbo mode lets all three run at once, so three mismatches end close together.
    limit()->enableTurboMode(true);
    for (std::int64_t id : {1, 2, 3}) ASSERT_EQ(add(episode(id, mediaURL("file", 100'000), 100'001)), true);
    ASSERT_TRUE(runUntil([] { return queue()->activeDownloadsCount() == 0; }, 20));
    // Three mismatches give one alert; the queue does not add a second while the first is shown.
    ASSERT_EQ(alertTexts(), std::vector<std::string>{kMismatchAlert});
    EXPECT_EQ(queue()->alerts().size(), 1u);
    // Tapping the only button removes the alert from the queue's list, so the next mismatch may
    // alert again.
    UIApplication::sharedApplication()->visibleAlertViews().front()->tapButtonAtIndex(0);
    EXPECT_TRUE(queue()->alerts().empty());

    // Declared 99,999 against a 100,000-byte file: a new mismatch after the tap shows exactly one
    // alert again.
    ASSERT_EQ(add(episode(4, mediaURL("file", 100'000), 99'999)), true);
    ASSERT_TRUE(finished(4));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kMismatchAlert});
}

TEST_F(DownloadVideoManagerTest, AFinishedFileWhoseLanguageIsGoneLeavesQuietly) {
    ASSERT_EQ(add(episode(7, mediaURL("file", 100'000, "pace=50&chunk=20000"), 100'000)), true);
    // The language is deleted while the transfer runs. The finish then posts no notification,
    // shows no alert and leaves no record.
    context()->deleteObject(language(7));
    save();
    ASSERT_TRUE(finished(7));
    EXPECT_TRUE(downloaded.empty());
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_FALSE(storedDownload(7));
}

TEST_F(DownloadVideoManagerTest, AFinishWithoutAFileSaysSo) {
    ASSERT_EQ(add(episode(7, silentURL(), 1000)), true);
    ::writeFile(partialFile(7), "partial");
    // The item is stopped first so that no real transfer can end. itemDidDownloaded then finds
    // only a partial file and no complete file, and it removes both the partial file and the queue
    // entry.
    auto queued = item(7);
    queue()->carryOut(queued, DownloadEvent::Stop);
    queue()->itemDidDownloaded(queued);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kNotSavedAlert});
    EXPECT_FALSE(fs::exists(partialFile(7)));
    EXPECT_FALSE(storedDownload(7));
    EXPECT_TRUE(queuedLanguages().empty());
}

TEST_F(DownloadVideoManagerTest, TheUsersRemovalStopsTheTransferAndForgetsTheDownload) {
    ASSERT_EQ(add(episode(7, mediaURL("stall", 1'000'000), 1'000'000)), true);
    // The stall server has sent half the file; the wait is for all 500,000 of those bytes to be on
    // disk.
    ASSERT_TRUE(runUntil([] { return fs::exists(partialFile(7)) && fs::file_size(partialFile(7)) == 500'000; }));
    auto queued = item(7);
    // The user's stop ends the transfer, deletes the partial file and the record, and changes the
    // counter a second time.
    queue()->stopDownload(queued);
    EXPECT_FALSE(queued->hasTransfer());
    EXPECT_FALSE(fs::exists(partialFile(7)));
    EXPECT_FALSE(storedDownload(7));
    EXPECT_TRUE(queuedLanguages().empty());
    EXPECT_EQ(counterChanges, 2);
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    // After the transfer layer goes idle and the main queue drains, the partial file is still
    // gone, so no late write has recreated it.
    EXPECT_TRUE(ResumableDownloadWaitForIdle());
    drainMainQueue();
    EXPECT_FALSE(fs::exists(partialFile(7)));
}

// ---- Servers that answer what they should not ------------------------------------------

TEST_F(DownloadVideoManagerTest, AServerThatNeverStopsSendingEndsTheDownloadAsTheWrongSize) {
    constexpr std::uint64_t size = 1'000'000;
    // An answer that keeps sending past the declared 1,000,000 bytes ends the download as the
    // wrong size.
    ASSERT_EQ(add(episode(7, mediaURL("endless", size), size)), true);
    ASSERT_TRUE(finished(7));
    expectEndedAsTheWrongSize("the server sends more than the 1000000 bytes expected");
}

TEST_F(DownloadVideoManagerTest, AResumeRefusedAsPastTheEndOfAShorterFileEndsAsTheWrongSize) {
    // The server's file is what the partial file holds already: it answers
    // the resume 416 with "bytes */400000", where the record expects more.
    constexpr std::uint64_t served = 400'000, declared = 1'000'000;
    auto quality = episode(7, mediaURL("file", served), declared);
    fs::create_directories(downloadsFolderPath());
    ::writeFile(partialFile(7), fixtures::mediaBytes(0, served));
    ASSERT_EQ(add(quality), true);
    ASSERT_TRUE(finished(7));
    // The single 416 answer to bytes=400000- ends the download; there is no second request for the
    // whole file.
    ASSERT_EQ(fixtures::mediaRequests().size(), 1u);
    EXPECT_EQ(fixtures::mediaRequests()[0].range, "bytes=400000-");
    expectEndedAsTheWrongSize("the server's file has 400000 bytes where 1000000 were expected");
}

TEST_F(DownloadVideoManagerTest, AConnectionCutWithoutALengthKeepsItsBytesForTheNextResume) {
    constexpr std::uint64_t size = 900'000;
    // A cut without a length does not end the download. The item pauses by the application with
    // 400,000 bytes kept and shows 400,000 / 900,000 ≈ 0.444, with no alert.
    ASSERT_EQ(add(episode(7, mediaURL("nolength", size, "at=400000"), size)), true);
    ASSERT_TRUE(runUntil([] { return item(7)->state() == DownloadStatePausedByApplication; }));
    EXPECT_TRUE(fixtures::fileHoldsMedia(partialFile(7), 400'000));
    EXPECT_FALSE(fs::exists(completeFile(7)));
    EXPECT_TRUE(storedDownload(7));
    EXPECT_NEAR(item(7)->downloadProgress(), 400'000.0 / size, 1e-6);
    EXPECT_TRUE(alertTexts().empty());

    // resumeDownloads takes up the item paused by the application, which then asks for
    // bytes=400000-.
    queue()->resumeDownloads();
    ASSERT_TRUE(finished(7));
    EXPECT_EQ(fixtures::mediaRequests().back().range, "bytes=400000-");
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
    EXPECT_EQ(language(7)->isDownloaded(), true);
}

TEST_F(DownloadVideoManagerTest, APartialFileLongerThanTheFileIsReplacedNotOfferedAgain) {
    constexpr std::uint64_t size = 500'000;
    auto quality = episodeFile(7, size);
    fs::create_directories(downloadsFolderPath());
    ::writeFile(partialFile(7), fixtures::mediaBytes(0, size + 1000));
    // A partial file 1,000 bytes longer than the file shows 0 at the add, and the single request
    // carries no range.
    ASSERT_EQ(add(quality), true);
    EXPECT_EQ(item(7)->downloadProgress(), 0.0) << "a partial file that is replaced shows nothing done";
    ASSERT_TRUE(finished(7));
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
    EXPECT_EQ(language(7)->isDownloaded(), true);
    ASSERT_EQ(fixtures::mediaRequests().size(), 1u);
    EXPECT_EQ(fixtures::mediaRequests()[0].range, std::nullopt);
}

TEST_F(DownloadVideoManagerTest, AMissingDownloadsFolderIsMadeAgainAndOneThatCannotBeIsShown) {
    constexpr std::uint64_t size = 300'000;
    // The user's resume and the network's return both ask for free space in the folder.
    const std::vector<std::pair<std::int64_t, std::function<void()>>> resumes = {
        {6, [] { queue()->resumeDownload(item(6)); }}, {7, [] { queue()->internetBecomeActive(); }}};
    // Id 6 is taken up by the user's resume and id 7 by the network's return. Both lose the folder
    // after a pause by the application and a report of 0.5.
    for (const auto& [id, resume] : resumes) {
        ASSERT_EQ(add(episodeFile(id, size)), true);
        item(id)->pauseDownloadByApplication();
        // The wait for the transfer layer to go idle lets the paused transfer settle before the
        // folder is removed.
        EXPECT_TRUE(ResumableDownloadWaitForIdle());
        // A clean-up took the folder, and the bytes the row showed, while the download was queued.
        reportProgress(*item(id), 0.5f);
        fs::remove_all(downloadsFolderPath());
        resume();
        EXPECT_TRUE(alertTexts().empty()) << id << ": the free space was read before the folder stood again";
        EXPECT_EQ(item(id)->state(), DownloadStateDownloading) << id;
        // The resume rebuilt the folder before reading the free space. It showed 0 instead of the
        // 0.5 reported, because those bytes went with the folder.
        EXPECT_EQ(item(id)->downloadProgress(), 0.0) << id;
        ASSERT_TRUE(finished(id));
        EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(id), size));
        EXPECT_EQ(language(id)->isDownloaded(), true);
    }

    // A file where the folder should be: the download pauses and says so, once.
    ASSERT_EQ(add(episodeFile(8, size)), true);
    item(8)->pauseDownloadByApplication();
    EXPECT_TRUE(ResumableDownloadWaitForIdle());
    fs::remove_all(downloadsFolderPath());
    ::writeFile(downloadsFolderPath(), "not a folder");
    // Two attempts still give one alert: the repeated failure to make the folder is shown once,
    // and the item stays stored as paused by the application.
    for (int attempt = 0; attempt < 2; ++attempt) {
        queue()->resumeDownloads();
        ASSERT_TRUE(runUntil([] { return item(8)->state() == DownloadStatePausedByApplication; }));
        EXPECT_FALSE(item(8)->hasTransfer());
    }
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kNotSavedAlert});
    EXPECT_TRUE(storedDownload(8));
    EXPECT_EQ(storedDownload(8)->downloadState(), DownloadStatePausedByApplication);
}

// ---- A store that takes no more -----------------------------------------------------------

TEST_F(DownloadVideoManagerTest, WhatTheStoreRefusesDoesNotHappenInMemoryEither) {
    auto quality = episodeFile(7, 300'000);
    {
        // While the refusal is in scope, DownloadEntity cannot be saved. The add is refused with
        // the "not saved" alert and leaves nothing queued, stored or pending in the context.
        StoreRefusal refusal({"DownloadEntity"});
        EXPECT_EQ(add(quality), false);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kNotSavedAlert});
        EXPECT_TRUE(queuedLanguages().empty());
        EXPECT_TRUE(all<DownloadEntity>().empty());
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_TRUE(log.contains("[DataManager] Could not store a queued download"));
        EXPECT_EQ(counterChanges, 0);
    }
    // The refused add never sent a media request.
    EXPECT_TRUE(fixtures::mediaRequests().empty());

    // Without turbo mode the second add waits for the limit.
    ASSERT_EQ(add(episode(8, silentURL(), 1e7)), true);
    ASSERT_EQ(add(episode(9, silentURL(), 1e7)), true);
    ASSERT_TRUE(item(9)->itemWaitQueueLimit());
    statusChanges = counterChanges = 0;
    {
        StoreRefusal refusal({"DownloadEntity"});
        // Neither the pause nor the swap of the limit happens.
        queue()->pauseDownload(item(8));
        EXPECT_EQ(item(8)->state(), DownloadStateDownloading);
        EXPECT_TRUE(item(8)->hasTransfer());
        EXPECT_TRUE(item(9)->itemWaitQueueLimit());
        EXPECT_FALSE(item(9)->hasTransfer());
        // Nor the removal.
        queue()->stopDownload(item(8));
        EXPECT_EQ(queuedLanguages(), (std::vector<std::int64_t>{8, 9}));
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_EQ(statusChanges, 0);
        EXPECT_EQ(counterChanges, 0);
    }
    // The next launch finds what the queue showed.
    relaunch();
    // The restore takes effect a second after it is called, hence advance(1). Item 8 runs again
    // and item 9 still waits.
    queue()->restoreDownloads();
    advance(1);
    EXPECT_EQ(queue()->activeDownloadsCount(), 2);
    EXPECT_EQ(item(8)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(8)->hasTransfer());
    EXPECT_TRUE(item(9)->itemWaitQueueLimit());
}

TEST_F(DownloadVideoManagerTest, AFinishTheStoreRefusesLeavesTheDownloadQueuedAndUnmarked) {
    constexpr std::uint64_t size = 300'000;
    ASSERT_EQ(add(episode(7, mediaURL("file", size, "pace=100&chunk=100000"), size)), true);
    {
        // Both the record and the language are refused, so the finish cannot be stored. The test
        // sees one alert, item 7 still queued and stored, the language unmarked and no downloaded
        // notification.
        StoreRefusal refusal({"DownloadEntity", "LanguageEntity"});
        ASSERT_TRUE(runUntil([] { return !alertTexts().empty(); }, 20));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kNotSavedAlert});
        EXPECT_EQ(queuedLanguages(), std::vector<std::int64_t>{7});
        EXPECT_TRUE(storedDownload(7));
        EXPECT_NE(language(7)->isDownloaded(), true);
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_TRUE(downloaded.empty());
        EXPECT_TRUE(log.contains("[DataManager] Could not store a finished download"));
    }
    // Once the store takes changes again the download goes through.
    queue()->resumeDownloads();
    ASSERT_TRUE(finished(7));
    EXPECT_EQ(language(7)->isDownloaded(), true);
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
}

// ---- A disk that fills ---------------------------------------------------------------------

TEST_F(DownloadVideoManagerTest, AFullDiskPausesTheDownloadsSaysSoOnceAndRoomAgainTakesThemUp) {
    constexpr std::uint64_t size = 1'000'000, room = 300'000;
    // Turbo mode lets items 7 and 8 run together and share the 300,000 bytes of room.
    limit()->enableTurboMode(true);
    // The queue hears the network from the restore on.
    queue()->restoreDownloads();
    advance(1);
    auto& center = NSNotificationCenter::defaultCenter();
    // The bytes each partial file held when the disk filled, indexed by id minus 7.
    std::uint64_t kept[2] = {};
    {
        // FullDisk allows room more bytes before writes fail with no space left.
        FullDisk disk(room);
        ASSERT_EQ(add(episodeFile(7, size)), true);
        ASSERT_EQ(add(episodeFile(8, size)), true);
        // Both transfers end, and the two pauses share a single alert.
        ASSERT_TRUE(runUntil([] { return !item(7)->hasTransfer() && !item(8)->hasTransfer(); }));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kNoSpaceAlert});
        for (std::int64_t id : {7, 8}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(item(id)->state(), DownloadStatePausedByApplication);
            flushStateSaves();
            EXPECT_EQ(storedDownload(id)->downloadState(), DownloadStatePausedByApplication);
            EXPECT_TRUE(log.contains("[DownloadVideoManager] The download of \"Show\" (Season 2. Episode " +
                                     std::to_string(id) + ". (EN)) [1_" + std::to_string(id) +
                                     "] stopped: Cannot write the partial file: No space left on device"));
            // Each partial file is a valid prefix of the media, however the room was split.
            kept[id - 7] = fs::file_size(partialFile(id));
            EXPECT_TRUE(fixtures::fileHoldsMedia(partialFile(id), kept[id - 7]));
        }
        // Together the two files used exactly the 300,000 bytes of room, so neither lost a byte it
        // had written.
        EXPECT_EQ(kept[0] + kept[1], room);

        // The network comes back to a disk still full: nothing starts.
        freeBytes = 0;
        // The request count is taken before the notification, so a transfer that started would
        // show up as a new request.
        const auto asked = fixtures::mediaRequests().size();
        center.postNotificationName(std::string(kNotificationInternetBecomeActive));
        EXPECT_FALSE(item(7)->hasTransfer());
        EXPECT_FALSE(item(8)->hasTransfer());
        EXPECT_EQ(fixtures::mediaRequests().size(), asked);
    }
    // Room again: the user's resume takes up one, the network's return the
    // other, each from its partial file.
    freeBytes = roomFor(10 * size);
    // Cleared so that the list below holds only the two resumes, 7 first and then 8.
    fixtures::clearMediaRequests();
    queue()->resumeDownload(item(7));
    ASSERT_TRUE(finished(7));
    center.postNotificationName(std::string(kNotificationInternetBecomeActive));
    ASSERT_TRUE(finished(8));
    std::vector<std::optional<std::string>> ranges, expected;
    for (const auto& r : fixtures::mediaRequests()) ranges.push_back(r.range);
    // A file that got no bytes resumes without a range; any other resumes from its size. For
    // example, 200,000 kept expects "bytes=200000-".
    for (auto bytes : kept)
        expected.push_back(bytes ? std::optional("bytes=" + std::to_string(bytes) + "-") : std::nullopt);
    EXPECT_EQ(ranges, expected);
    for (std::int64_t id : {7, 8}) {
        EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(id), size)) << id;
        EXPECT_EQ(language(id)->isDownloaded(), true) << id;
    }
    // Still only the full disk's alert; the resumes added none.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kNoSpaceAlert});
}

TEST_F(DownloadVideoManagerTest, AFullDiskThatTheStoreCannotWriteEitherStillShowsThePauseAndLosesNothing) {
    constexpr std::uint64_t size = 600'000;
    std::uint64_t kept = 0;
    {
        // Room for the first piece of the paced file only.
        FullDisk disk(150'000);
        ASSERT_EQ(add(episode(7, mediaURL("file", size, "pace=100&chunk=100000"), size)), true);
        // The refusal begins after the add, so the record exists but the pause cannot be saved to
        // it.
        StoreRefusal refusal({"DownloadEntity"});
        ASSERT_TRUE(runUntil([] { return !item(7)->hasTransfer(); }));
        EXPECT_EQ(item(7)->state(), DownloadStatePausedByApplication);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kNoSpaceAlert});
        EXPECT_TRUE(log.contains("[DataManager] Could not store the state of a download"));
        EXPECT_TRUE(log.contains("stopped: Cannot write the partial file: No space left on device"));
        EXPECT_FALSE(context()->hasChanges());
        // Still "downloading" in the file, which every later start takes up as a pause by the application.
        EXPECT_EQ(storedDownload(7)->downloadState(), DownloadStateDownloading);
        kept = fs::file_size(partialFile(7));
        // Exactly the 150,000 bytes of room reached the disk.
        EXPECT_EQ(kept, 150'000u);
    }
    // After the relaunch, the restore starts the stored "downloading" item again and resumes it
    // from bytes=150000-.
    relaunch();
    queue()->restoreDownloads();
    advance(1);
    ASSERT_TRUE(item(7));
    EXPECT_EQ(item(7)->state(), DownloadStateDownloading);
    ASSERT_TRUE(finished(7));
    EXPECT_EQ(fixtures::mediaRequests().back().range, "bytes=150000-");
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
    EXPECT_EQ(language(7)->isDownloaded(), true);
}

// ---- Progress -----------------------------------------------------------------------------

TEST_F(DownloadVideoManagerTest, AUserPausedDownloadShowsWhatIsOnDiskAndGoesOnFromThereWhenItsTurnComes) {
    constexpr std::uint64_t size = 1'000'000;
    // Item 1 is a paced file. Item 2 is a silent stream that waits for the limit until the swap.
    ASSERT_EQ(add(episode(1, mediaURL("file", size, "pace=60&chunk=50000"), size)), true);
    ASSERT_EQ(add(episode(2, silentURL(), 1e7)), true);
    ASSERT_TRUE(runUntil([] { return item(1)->downloadProgress() >= 0.4; }));
    // The limit's swap: 1 waits, 2 runs.
    queue()->pauseDownload(item(1));
    ASSERT_TRUE(item(1)->itemWaitQueueLimit());
    ASSERT_TRUE(item(2)->hasTransfer());
    // The figure shown at the pause, which the bytes on disk can exceed.
    const double shown = item(1)->downloadProgress();

    // The program starts again before 2 is done, with no 5-second save behind it.
    relaunch();
    // Read before the restore; it is below the size because the transfer stopped partway.
    const std::uint64_t onDisk = fs::file_size(partialFile(1));
    ASSERT_LT(onDisk, size);
    queue()->restoreDownloads();
    advance(1);
    // After the restore, progress comes from the bytes on disk, not from the stored figure, and is
    // no lower than what was shown. The stored figure equals what was shown at the pause.
    EXPECT_NEAR(item(1)->downloadProgress(), static_cast<double>(onDisk) / size, 1e-9);
    EXPECT_GE(item(1)->downloadProgress() + 1e-6, shown);
    EXPECT_NEAR(storedDownload(1)->storedProgress().value_or(0), shown, 1e-6);

    // Its turn comes: it goes on from there and never shows less.
    auto receiver = std::make_shared<ProgressLog>();
    item(1)->setProgressReceiver(receiver);
    // Stopping 2 gives item 1 its turn. It resumes from the bytes on disk, its first report is at
    // least onDisk / size, and the reports only grow.
    queue()->stopDownload(item(2));
    ASSERT_TRUE(finished(1));
    EXPECT_EQ(fixtures::mediaRequests().back().range, "bytes=" + std::to_string(onDisk) + "-");
    ASSERT_FALSE(receiver->heard.empty());
    EXPECT_GE(receiver->heard.front() + 1e-6f, static_cast<float>(onDisk) / size);
    EXPECT_TRUE(std::is_sorted(receiver->heard.begin(), receiver->heard.end()));
    EXPECT_EQ(language(1)->isDownloaded(), true);
}

struct SwapCase {
    const char* name;
    const char* mode;  // how the server answers the resume
    bool keepsItsBytes;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class LimitSwapProgressTest : public DownloadVideoManagerTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(LimitSwapProgressTest, ADownloadPausedWhileAnotherWaitedShowsLessOnlyWhenItsBytesWereDropped) {
    const auto& c = GetParam();
    constexpr std::uint64_t size = 1'000'000;
    // c.mode sets how the server answers item 1's resume: with the range kept, or from the start
    // again.
    ASSERT_EQ(add(episode(1, mediaURL(c.mode, size, "pace=60&chunk=50000"), size)), true);
    ASSERT_EQ(add(episode(2, mediaURL("file", 200'000, "pace=60&chunk=50000"), 200'000)), true);
    // Item 2 waits for the limit from its add.
    ASSERT_TRUE(item(2)->itemWaitQueueLimit());
    auto receiver = std::make_shared<ProgressLog>();
    item(1)->setProgressReceiver(receiver);
    ASSERT_TRUE(runUntil([] { return item(1)->downloadProgress() >= 0.4; }));

    // The limit's swap: 1 waits, 2 runs, then 1 starts again by itself.
    queue()->pauseDownload(item(1));
    ASSERT_TRUE(item(1)->itemWaitQueueLimit());
    ASSERT_TRUE(item(2)->hasTransfer());
    const double shown = item(1)->downloadProgress();
    ASSERT_LT(shown, 1.0);
    // Reports from before the swap are dropped, so only those after the restart are checked.
    receiver->heard.clear();
    // What the row shows as the transfer starts again.
    auto shownAtRestart = std::make_shared<std::optional<double>>();
    // Registered on the status notification. The first notification that finds item 1 with a
    // transfer records its progress, and later ones change nothing.
    observers.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(kDownloadItemStatusChanged), nullptr, nullptr, [shownAtRestart](const NSNotification&) {
            auto first = item(1);
            if (first && first->hasTransfer() && !*shownAtRestart) *shownAtRestart = first->downloadProgress();
        }));
    ASSERT_TRUE(finished(2));
    ASSERT_TRUE(*shownAtRestart);
    ASSERT_TRUE(finished(1));
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(1), size));

    // On screen from the restart on: the row, then every report of the transfer.
    std::vector<double> seen{**shownAtRestart};
    seen.insert(seen.end(), receiver->heard.begin(), receiver->heard.end());
    ASSERT_GE(seen.size(), 2u);
    // At the restart the row shows no less than at the pause.
    EXPECT_GE(seen.front() + 1e-6, shown);
    // When the bytes are kept nothing dips below the paused figure. A server that ignores the
    // range drops them, so some figure falls below it.
    if (c.keepsItsBytes) {
        EXPECT_GE(*std::min_element(seen.begin(), seen.end()) + 1e-6, shown);
    } else {
        // A server that sends the file from its start again: the bytes kept were dropped.
        EXPECT_LT(*std::min_element(seen.begin(), seen.end()), shown);
    }
    // From the first report on, the figures only grow, ending at 1.0.
    EXPECT_TRUE(std::is_sorted(seen.begin() + 1, seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Resumes, LimitSwapProgressTest,
                         ::testing::Values(SwapCase{"FromThePartialFile", "file", true},
                                           SwapCase{"FromTheStartAgain", "norange", false}),
                         [](const auto& info) { return std::string(info.param.name); });

using RestoreTest = DownloadVideoManagerTest;

TEST_F(RestoreTest, RebuildsTheQueueNewestFirstASecondAfterLaunchAndStartsWhatRan) {
    // Turbo mode lets all three added downloads run at once.
    limit()->enableTurboMode(true);
    // Stored at 10:00, 10:05 and 10:10 (the first two transfers time out meanwhile).
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    advance(300);
    ASSERT_EQ(add(episode(2, silentURL(), 1e7)), true);
    advance(300);
    ASSERT_EQ(add(episode(3, silentURL(), 1e7)), true);
    ASSERT_EQ(item(1)->state(), DownloadStatePausedByApplication);
    // Item 2 is paused by the user, item 3 by the application, and item 1 by its time-out.
    queue()->pauseDownload(item(2));
    item(3)->pauseDownloadByApplication();
    relaunch();

    fixtures::clearMediaRequests();
    queue()->restoreDownloads();
    // Nothing is queued before the full second has passed: at 0.9 the queue is still empty.
    EXPECT_TRUE(queuedLanguages().empty());
    advance(0.9);
    EXPECT_TRUE(queuedLanguages().empty());
    advance(0.1);
    // The queue is rebuilt newest first by when each was stored. The items paused by the
    // application start again, the user's pause holds and turbo mode survives the relaunch.
    EXPECT_EQ(queuedLanguages(), (std::vector<std::int64_t>{3, 2, 1}));
    // The whole restore makes one counter change, not one per item.
    EXPECT_EQ(counterChanges, 1);
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(1)->hasTransfer());
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByUser);
    EXPECT_FALSE(item(2)->hasTransfer());
    EXPECT_EQ(item(3)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(3)->hasTransfer());
    EXPECT_TRUE(limit()->turboModeEnabled());
    EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    EXPECT_TRUE(runUntil([] { return fixtures::mediaRequests().size() >= 2; }));

    // A download added afterwards comes last.
    ASSERT_EQ(add(episode(4, silentURL(), 1e7)), true);
    EXPECT_EQ(queuedLanguages(), (std::vector<std::int64_t>{3, 2, 1, 4}));
}

TEST_F(RestoreTest, AWaitingDownloadIsRestoredWaiting) {
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    ASSERT_EQ(add(episode(2, silentURL(), 1e7)), true);
    relaunch();
    queue()->restoreDownloads();
    advance(1);
    // Without turbo mode the second add waited for the limit. The restore keeps it waiting without
    // a transfer, and turbo mode stays off.
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByApplication);
    EXPECT_TRUE(item(2)->itemWaitQueueLimit());
    EXPECT_FALSE(item(2)->hasTransfer());
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    EXPECT_FALSE(limit()->turboModeEnabled());
}

TEST_F(DownloadVideoManagerTest, TheReturnToTheForegroundRestartsRunningAndApplicationPausedItems) {
    limit()->enableTurboMode(true);
    for (std::int64_t id : {1, 2, 3}) ASSERT_EQ(add(episode(id, silentURL(), 1e7)), true);
    limit()->enableTurboMode(false);  // as after a restart in normal mode with three running
    ASSERT_EQ(add(episode(4, silentURL(), 1e7)), true);
    ASSERT_TRUE(item(4)->itemWaitQueueLimit());
    queue()->pauseDownload(item(2));  // 2 waits; 4 starts
    // Four requests: three from the adds and one for item 4 after the swap.
    ASSERT_TRUE(runUntil([] { return fixtures::mediaRequests().size() == 4; }));
    item(4)->pauseDownloadByUser();
    item(3)->pauseDownloadByApplication();
    fixtures::clearMediaRequests();
    statusChanges = 0;

    // resumeDownloads restarts the running item 1 and the application-paused item 3, which gives
    // two new requests. The wait of item 2 and the user's pause of item 4 hold.
    queue()->resumeDownloads();
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByApplication);
    EXPECT_TRUE(item(2)->itemWaitQueueLimit());
    EXPECT_FALSE(item(2)->hasTransfer());
    EXPECT_EQ(item(3)->state(), DownloadStateDownloading);
    EXPECT_EQ(item(4)->state(), DownloadStatePausedByUser);
    EXPECT_FALSE(item(4)->hasTransfer());
    EXPECT_EQ(statusChanges, 2);
    EXPECT_TRUE(runUntil([] { return fixtures::mediaRequests().size() == 2; }));
}

TEST_F(DownloadVideoManagerTest, AFailedTransferContinuesFromItsPartialFileOnTheReturnToTheForeground) {
    constexpr std::uint64_t size = 1'500'000;
    // The cut answer breaks at 600,000. The item pauses by the application and keeps those bytes.
    ASSERT_EQ(add(episode(7, mediaURL("cut", size, "at=600000"), size)), true);
    ASSERT_TRUE(runUntil([] { return item(7)->state() == DownloadStatePausedByApplication; }));
    EXPECT_TRUE(fixtures::fileHoldsMedia(partialFile(7), 600'000));
    // The return to the foreground resumes with bytes=600000-.
    queue()->resumeDownloads();
    ASSERT_TRUE(finished(7));
    EXPECT_EQ(fixtures::mediaRequests().back().range, "bytes=600000-");
    EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(7), size));
    EXPECT_EQ(language(7)->isDownloaded(), true);
}

TEST_F(DownloadVideoManagerTest, TheNetworkGoesAndComesBack) {
    limit()->enableTurboMode(true);
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    ASSERT_EQ(add(episode(2, silentURL(), 1e7)), true);
    ASSERT_EQ(add(episode(3, silentURL(), 5e9)), true);  // too big once the disk fills
    // Item 2 is paused by the user, and from the restore on the queue hears the network.
    queue()->pauseDownload(item(2));
    queue()->restoreDownloads();
    advance(1);
    auto& center = NSNotificationCenter::defaultCenter();

    // Losing the network pauses the other items by the application and stores state 2, while the
    // user's pause of item 2 stays.
    center.postNotificationName(std::string(kNotificationInternetBecomeInActive));
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByApplication);
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByUser);
    EXPECT_EQ(item(3)->state(), DownloadStatePausedByApplication);
    for (std::int64_t id : {1, 2, 3}) EXPECT_FALSE(item(id)->hasTransfer());
    flushStateSaves();
    EXPECT_EQ(storedDownload(1)->downloadState(), 2);

    // With room for 1e9 bytes the network's return restarts item 1. Item 3 needs 5e9, so it stays
    // paused with no alert.
    freeBytes = roomFor(1e9);
    center.postNotificationName(std::string(kNotificationInternetBecomeActive));
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    EXPECT_TRUE(item(1)->hasTransfer());
    EXPECT_EQ(item(2)->state(), DownloadStatePausedByUser);
    EXPECT_EQ(item(3)->state(), DownloadStatePausedByApplication);
    EXPECT_FALSE(item(3)->hasTransfer());
}

TEST_F(DownloadVideoManagerTest, TheNetworkIsHeardOnlyAfterTheRestore) {
    ASSERT_EQ(add(episode(1, silentURL(), 1e7)), true);
    // Before the restore the queue does not hear the network, so item 1 keeps downloading.
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kNotificationInternetBecomeInActive));
    EXPECT_EQ(item(1)->state(), DownloadStateDownloading);
    // A second restore call does not queue item 1 twice.
    queue()->restoreDownloads();
    queue()->restoreDownloads();
    advance(1);
    EXPECT_EQ(queuedLanguages(), std::vector<std::int64_t>{1});
    statusChanges = 0;
    // After the restore, the loss of the network pauses item 1 with exactly one status change.
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kNotificationInternetBecomeInActive));
    EXPECT_EQ(item(1)->state(), DownloadStatePausedByApplication);
    EXPECT_EQ(statusChanges, 1);
}

}  // namespace

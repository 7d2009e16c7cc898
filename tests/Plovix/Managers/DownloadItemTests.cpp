// One download item: its transitions, its files, its progress and what it stores.
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Managers/DataManager.h"
#include "Plovix/Managers/DownloadsTestSupport.h"

namespace {

// Marker written over the stored state once the item exists. If storedState still returns 9 after
// an operation, that operation wrote nothing.
constexpr std::int64_t kUntouched = 9;
// Carries the parent's sandbox path into the child process of the kill test.
constexpr const char* kItemKillSandboxVariable = "PLOVIX_DOWNLOAD_ITEM_KILL_SANDBOX";

class DownloadItemTest : public DownloadsTest {
protected:
    // An item over a stored download of a silent stream; the stored state is
    // a marker, so a write of any state shows.
    std::shared_ptr<DownloadItem> itemOf(std::int64_t languageId, bool waiting,
                                         DownloadState state = DownloadStatePausedByApplication) {
        auto record =
            DataManager::shared()->saveDownloadEntityFromQuality(episode(languageId, silentURL(), 10'000'000), waiting);
        // The record gets the requested state before the item is built, because the item's
        // starting state is read from the record.
        record->setDownloadState(state);
        save();
        auto i = DownloadItem::modelWithDownloadEntity(record, queue());
        // The marker goes in only after the item exists, so the item keeps the real state in
        // memory while the store holds 9.
        record->setDownloadState(kUntouched);
        save();
        return i;
    }

    // Pending state saves are flushed first, so the read sees every write the item made. A missing
    // state reads as -1, which is neither a DownloadState nor the marker.
    std::int64_t storedState(const std::shared_ptr<DownloadItem>& i) {
        flushStateSaves();
        return i->download()->downloadState().value_or(-1);
    }
};

// Op lists the item's six controls. Start lists five starting points, two of which are waiting
// items that differ only in how the record was paused.
enum class Op { ResumeByApplication, ResumeByUser, PauseByApplication, PauseByApplicationForce, PauseByUser, Stop };
enum Start { Waiting, WaitingPausedByUser, Running, PausedByUser, PausedByApplication };

// One row of the transition table. For example, {Running, PauseUser, S1, 1, false} means a running
// item paused by the user ends paused by the user, stores 1 and has no transfer.
struct TransitionCase {
    Start start;
    Op op;
    DownloadState state;
    std::int64_t stored;  // kUntouched: nothing written, nothing posted
    bool transfer;        // a transfer runs afterwards
};

// The array is indexed by enum value, so its order must follow the declaration of Start; name(Op)
// depends on the same for Op.
std::string name(Start s) {
    const char* names[] = {"Waiting", "WaitingPausedByUser", "Running", "PausedByUser", "PausedByApplication"};
    return names[s];
}
std::string name(Op op) {
    const char* names[] = {"ResumeByApplication",     "ResumeByUser", "PauseByApplication",
                           "PauseByApplicationForce", "PauseByUser",  "Stop"};
    return names[static_cast<int>(op)];
}
// Prints parameters with the same Start_Op name that the instantiation gives each test.
void PrintTo(const TransitionCase& c, std::ostream* os) { *os << name(c.start) << "_" << name(c.op); }

class TransitionTest : public DownloadItemTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTest, CarriesOutTheTable) {
    const auto& c = GetParam();
    // Both waiting starts set waiting on the record. The user-paused starts are stored as paused
    // by the user and every other start as paused by the application.
    const bool waiting = c.start == Waiting || c.start == WaitingPausedByUser;
    const bool byUser = c.start == PausedByUser || c.start == WaitingPausedByUser;
    auto i = itemOf(1, waiting, byUser ? DownloadStatePausedByUser : DownloadStatePausedByApplication);
    // A running start is reached through a real resume. The test waits for its media request and
    // then writes the marker again, because that resume stored its own state.
    if (c.start == Running) {
        i->resumeDownloadByApplication();
        ASSERT_TRUE(runUntil([] { return fixtures::mediaRequests().size() == 1; }));
        i->download()->setDownloadState(kUntouched);
        save();
    }
    // Requests and status changes are counted from here on, so only the operation under test
    // shows.
    const std::size_t requestsBefore = fixtures::mediaRequests().size();
    statusChanges = 0;

    switch (c.op) {
        case Op::ResumeByApplication:
            i->resumeDownloadByApplication();
            break;
        case Op::ResumeByUser:
            i->resumeDownloadByUser();
            break;
        case Op::PauseByApplication:
            i->pauseDownloadByApplication();
            break;
        case Op::PauseByApplicationForce:
            i->pauseDownloadByApplicationForce();
            break;
        case Op::PauseByUser:
            i->pauseDownloadByUser();
            break;
        case Op::Stop:
            i->stopDownload();
            break;
    }

    EXPECT_EQ(i->state(), c.state);
    EXPECT_EQ(i->isPaused(), c.state != DownloadStateDownloading);
    EXPECT_EQ(storedState(i), c.stored);
    // Per the table, each stored write posts exactly one status change and no write posts none.
    EXPECT_EQ(statusChanges, c.stored == kUntouched ? 0 : 1);
    EXPECT_EQ(i->hasTransfer(), c.transfer);
    // A restart is a new transfer.
    if (c.transfer) {
        // A row that expects a transfer must also show one new media request.
        EXPECT_TRUE(runUntil([&] { return fixtures::mediaRequests().size() == requestsBefore + 1; }));
    }
    // Ends any transfer still running so it does not outlive the test.
    queue()->carryOut(i, DownloadEvent::Stop);
}

// Short aliases that keep each table row on one line.
constexpr auto App = Op::ResumeByApplication, User = Op::ResumeByUser, PauseApp = Op::PauseByApplication,
               Force = Op::PauseByApplicationForce, PauseUser = Op::PauseByUser, Stop = Op::Stop;
constexpr auto S0 = DownloadStateDownloading, S1 = DownloadStatePausedByUser, S2 = DownloadStatePausedByApplication;

// A stored value equals the state written: 0 downloading, 1 paused by the user, 2 paused by the
// application. For example, Running with Stop keeps S0 in memory, writes nothing and ends the
// transfer.
INSTANTIATE_TEST_SUITE_P(
    Table, TransitionTest,
    ::testing::Values(
        // A waiting item only changes its state in memory, except for the pauses by the application.
        TransitionCase{Waiting, App, S2, kUntouched, false}, TransitionCase{Waiting, User, S2, kUntouched, false},
        TransitionCase{Waiting, PauseApp, S2, 2, false}, TransitionCase{Waiting, Force, S2, 2, false},
        TransitionCase{Waiting, PauseUser, S2, kUntouched, false}, TransitionCase{Waiting, Stop, S2, kUntouched, false},
        TransitionCase{WaitingPausedByUser, PauseApp, S1, kUntouched, false},
        TransitionCase{WaitingPausedByUser, Force, S2, 2, false}, TransitionCase{Running, App, S0, 0, true},
        TransitionCase{Running, User, S0, 0, true}, TransitionCase{Running, PauseApp, S2, 2, false},
        TransitionCase{Running, Force, S2, 2, false}, TransitionCase{Running, PauseUser, S1, 1, false},
        TransitionCase{Running, Stop, S0, kUntouched, false}, TransitionCase{PausedByUser, App, S1, kUntouched, false},
        TransitionCase{PausedByUser, User, S0, 0, true}, TransitionCase{PausedByUser, PauseApp, S1, kUntouched, false},
        TransitionCase{PausedByUser, Force, S2, 2, false}, TransitionCase{PausedByUser, PauseUser, S1, 1, false},
        TransitionCase{PausedByUser, Stop, S1, kUntouched, false},
        TransitionCase{PausedByApplication, App, S0, 0, true}, TransitionCase{PausedByApplication, User, S0, 0, true},
        TransitionCase{PausedByApplication, PauseApp, S2, 2, false},
        TransitionCase{PausedByApplication, Force, S2, 2, false},
        TransitionCase{PausedByApplication, PauseUser, S1, 1, false},
        TransitionCase{PausedByApplication, Stop, S2, kUntouched, false}),
    [](const auto& info) { return name(info.param.start) + "_" + name(info.param.op); });

TEST_F(DownloadItemTest, StartsFromTheStoredStateAndTheBytesOnDisk) {
    // A new record with no stored state starts as downloading, at zero progress and with no
    // transfer until something resumes it.
    auto fresh = DataManager::shared()->saveDownloadEntityFromQuality(episode(1, silentURL(), 1e7), false);
    auto a = DownloadItem::modelWithDownloadEntity(fresh, queue());
    EXPECT_EQ(a->state(), DownloadStateDownloading);
    EXPECT_EQ(a->downloadProgress(), 0.0);
    EXPECT_FALSE(a->isPaused());
    EXPECT_FALSE(a->hasTransfer());

    // The stored progress trails the transfer by up to 5 seconds: the partial file tells.
    fresh->setDownloadState(1);
    fresh->setStoredProgress(0.85);
    ::writeFile(a->temporaryFilePath(), fixtures::mediaBytes(0, 9'600'000));
    // With 9,600,000 of the declared 10,000,000 bytes on disk, progress is 9.6e6 / 1e7 = 0.96, and
    // that wins over the stored 0.85.
    auto b = DownloadItem::modelWithDownloadEntity(fresh, queue());
    EXPECT_EQ(b->state(), DownloadStatePausedByUser);
    EXPECT_DOUBLE_EQ(b->downloadProgress(), 0.96);
    EXPECT_TRUE(b->isPaused());
    // A pause by the user is not a wait for the limit.
    EXPECT_FALSE(b->itemWaitQueueLimit());

    // Bytes really gone are no longer shown, nor those of a partial file
    // longer than the file, which the transfer replaces.
    std::filesystem::remove(a->temporaryFilePath());
    // With the partial file gone and a known size, progress drops to 0 rather than to the stored
    // 0.85.
    EXPECT_EQ(DownloadItem::modelWithDownloadEntity(fresh, queue())->downloadProgress(), 0.0);
    ::writeFile(a->temporaryFilePath(), fixtures::mediaBytes(0, 10'000'001));
    // A partial file one byte over the declared size reads as 0. A partial file of exactly
    // 10,000,000 bytes reads as 1.0.
    EXPECT_EQ(DownloadItem::modelWithDownloadEntity(fresh, queue())->downloadProgress(), 0.0);
    ::writeFile(a->temporaryFilePath(), fixtures::mediaBytes(0, 10'000'000));
    EXPECT_EQ(DownloadItem::modelWithDownloadEntity(fresh, queue())->downloadProgress(), 1.0);
    std::filesystem::remove(a->temporaryFilePath());
    // Without a size only the stored figure is known.
    fresh->setFileSize(std::nullopt);
    // The partial file was removed just above, so this 0.85 comes from the record alone.
    EXPECT_EQ(DownloadItem::modelWithDownloadEntity(fresh, queue())->downloadProgress(), 0.85);
}

TEST_F(DownloadItemTest, FilesAreNamedByTheKeyOfTypeAndLanguage) {
    auto i = itemOf(4711, false);
    const std::string folder = NSFileManager::defaultManager().libraryPath() + "/Artworks/";
    // The complete and partial names hash the same text into the Artworks folder under the library
    // path; only the .download suffix sets the partial file apart.
    EXPECT_EQ(i->filePath(), folder + *stringFromMD5("1_4711") + ".mp4");
    EXPECT_EQ(i->temporaryFilePath(), folder + *stringFromMD5("1_4711") + ".mp4.download");
    // Pins the digest's text form, so the file names cannot change unnoticed together with the
    // hashing helper.
    EXPECT_EQ(*stringFromMD5("1_4711"), "336c5f26c6ab4ff417b2497c15193004");
    // The language's own idea of its file is the same file.
    writeFile(i->filePath(), 10);
    EXPECT_EQ(language(4711)->downloadedVideoPath(), i->filePath());
}

TEST_F(DownloadItemTest, EachStartMarksAPartialFileAsExcludedFromBackup) {
    NSFileManager::setUsesExtendedAttributes(false);
    auto i = itemOf(1, false);
    queue()->carryOut(i, DownloadEvent::ResumeByApplication);
    queue()->carryOut(i, DownloadEvent::Stop);
    // A start with no partial file on disk leaves nothing marked.
    EXPECT_FALSE(NSFileManager::defaultManager().isExcludedFromBackup(i->temporaryFilePath()));
    writeFile(i->temporaryFilePath(), 1);
    // Once a partial file exists, the next start marks it as excluded from backup.
    queue()->carryOut(i, DownloadEvent::ResumeByApplication);
    EXPECT_TRUE(NSFileManager::defaultManager().isExcludedFromBackup(i->temporaryFilePath()));
    queue()->carryOut(i, DownloadEvent::Stop);
    NSFileManager::setUsesExtendedAttributes(true);
}

// Records every progress value the item reports, in order.
struct Receiver : DownloadItemDelegate {
    std::vector<float> heard;
    void progressUpdated(float progress, DownloadItem&) override { heard.push_back(progress); }
};

TEST_F(DownloadItemTest, ProgressIsSavedEveryFiveSecondsWhileTheTransferRunsAndStopsWithIt) {
    constexpr std::uint64_t size = 1'000'000;
    auto record =
        DataManager::shared()->saveDownloadEntityFromQuality(episode(1, mediaURL("stall", size), size), false);
    auto i = DownloadItem::modelWithDownloadEntity(record, queue());
    std::filesystem::create_directories(downloadsFolderPath());
    auto receiver = std::make_shared<Receiver>();
    i->setProgressReceiver(receiver);
    i->resumeDownloadByApplication();
    // Half the file arrives, then the line goes silent.
    ASSERT_TRUE(runUntil([&] { return i->downloadProgress() >= 0.5; }));
    EXPECT_FLOAT_EQ(receiver->heard.back(), 0.5f);
    // Nothing is stored yet; the progress save has not come round.
    EXPECT_EQ(i->download()->storedProgress(), std::nullopt);
    // Five seconds later the save stores the 0.5 reached so far.
    advance(5);
    flushStateSaves();
    EXPECT_DOUBLE_EQ(i->download()->storedProgress().value_or(0), 0.5);

    // The silence ends the transfer: paused by the application, partial file kept.
    advance(17);
    ASSERT_EQ(i->state(), DownloadStatePausedByApplication);
    EXPECT_FALSE(i->hasTransfer());
    EXPECT_EQ(storedState(i), 2);
    EXPECT_TRUE(fixtures::fileHoldsMedia(i->temporaryFilePath(), size / 2));
    // A report that comes after the transfer ended is not saved. Thirty seconds on, the stored
    // figure is still 0.5, so the periodic save ended with the transfer.
    reportProgress(*i, 0.9f);
    advance(30);
    flushStateSaves();
    EXPECT_DOUBLE_EQ(i->download()->storedProgress().value_or(0), 0.5);

    // Without a receiver only the item's own figure moves.
    i->setProgressReceiver({});
    const auto heard = receiver->heard.size();
    reportProgress(*i, 0.95f);
    EXPECT_FLOAT_EQ(static_cast<float>(i->downloadProgress()), 0.95f);
    EXPECT_EQ(receiver->heard.size(), heard);
}

TEST_F(DownloadItemTest, AFailedResumeKeepsThePartialFileAndPausesByApplication) {
    constexpr std::uint64_t size = 500'000;
    auto record = DataManager::shared()->saveDownloadEntityFromQuality(
        episode(1, mediaURL("forbidden-resume", size), size), false);
    auto i = DownloadItem::modelWithDownloadEntity(record, queue());
    ::writeFile(i->temporaryFilePath(), fixtures::mediaBytes(0, 1000));
    // The 1,000 bytes on disk make the resume ask for bytes=1000-, and the server does not serve
    // it.
    i->resumeDownloadByApplication();
    ASSERT_TRUE(runUntil([&] { return i->state() == DownloadStatePausedByApplication; }));
    EXPECT_EQ(fixtures::mediaRequests().back().range, "bytes=1000-");
    // After the failure the partial file is byte for byte what it was, there is no complete file,
    // and state 2 is stored.
    EXPECT_EQ(readFile(i->temporaryFilePath()), fixtures::mediaBytes(0, 1000));
    EXPECT_FALSE(std::filesystem::exists(i->filePath()));
    EXPECT_EQ(storedState(i), 2);
}

// The program side of the kill test below: writes the states in the order
// given, waits for the writer, then dies without any chance to clean up.
void persistThenDie(const std::vector<DownloadState>& states, const std::string& ownFolder) {
    // The death test runs in a re-executed process, so the sandbox path comes through the
    // environment and not from this process's fixture.
    const std::string sandbox = std::getenv(kItemKillSandboxVariable);
    // The re-run test made a sandbox of its own that nothing would remove.
    if (sandbox.rfind(ownFolder, 0) != 0) std::filesystem::remove_all(ownFolder);
    NSFileManager::setSandboxRoot(sandbox);
    // Distinct exit codes tell which step failed. Any of them fails EXPECT_EXIT, which accepts
    // only death by SIGKILL.
    if (setupPlovixStore()) std::_Exit(3);
    auto record = fetchOneObjectWithPredicate<DownloadEntity>(NSKeyPath("languageId") == 1, MR_defaultContext());
    if (!record) std::_Exit(4);
    auto i = DownloadItem::modelWithDownloadEntity(record, DownloadVideoManager::shared());
    // Each state becomes a queue event: downloading becomes a resume by the application, and any
    // other state a pause by the application.
    for (auto state : states)
        DownloadVideoManager::shared()->carryOut(i, state == DownloadStateDownloading
                                                        ? DownloadEvent::ResumeByApplication
                                                        : DownloadEvent::PauseByApplication);
    // The call returns only after the save; a failed save exits with 5 instead of dying by the
    // signal.
    if (!MagicalRecord::saveWithBlockAndWait([](const auto&) {})) std::_Exit(5);
    // SIGKILL lets no handler or destructor run, so only what is already in the store's files
    // survives.
    std::raise(SIGKILL);
}

class StateOrderTest : public DownloadItemTest, public ::testing::WithParamInterface<std::vector<DownloadState>> {};

TEST_P(StateOrderTest, TheLastStateWrittenIsTheOneFoundAfterAKill) {
    const auto states = GetParam();
    // The record is made in the parent. The queue and the store are then shut down so that the
    // child opens the same files alone.
    DataManager::shared()->saveDownloadEntityFromQuality(episode(1, silentURL(), 1e7), false);
    stopEverything();
    MagicalRecord::cleanUp();
    // The threadsafe style re-executes the test binary to run the child, which is why the path
    // travels in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An overwrite flag of 0 keeps a value that is already set. The re-executed child therefore
    // keeps the parent's path instead of the sandbox its own SetUp made.
    setenv(kItemKillSandboxVariable, NSFileManager::sandboxRoot().c_str(), 0);
    EXPECT_EXIT(persistThenDie(states, sandbox()), testing::KilledBySignal(SIGKILL), "");
    unsetenv(kItemKillSandboxVariable);
    // Back in the parent, everything is reopened, and the stored download must hold the state the
    // child wrote last.
    restart();
    ASSERT_FALSE(setupPlovixStore().has_value());
    ASSERT_TRUE(storedDownload(1));
    EXPECT_EQ(storedDownload(1)->downloadState(), states.back());
}

// Both orders run, so a store that kept the first write instead of the last fails one of them.
INSTANTIATE_TEST_SUITE_P(Orders, StateOrderTest,
                         ::testing::Values(std::vector<DownloadState>{S2, S0}, std::vector<DownloadState>{S0, S2}));

}  // namespace

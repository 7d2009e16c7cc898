// Resumable file downloads against the catalogue server's media files.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/NSRunLoop.h"
#include "Network/ResumableDownload.h"
#include "Network/TransferRate.h"
#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/MediaRoutes.h"
#include "Support/FixtureServer.h"
#include "Support/FullDisk.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Serves as both the request delegate and the progress delegate. It counts the two outcomes, keeps
// every progress value in order and the last error, and notes whether any callback ran off the
// main thread.
struct Recorder : ResumableDownloadRequestDelegate, DownloadProgressDelegate {
    int finished = 0, failed = 0;
    bool offMainThread = false;
    std::vector<float> progress;
    std::optional<NSError> error;

    void requestFinished(ResumableDownloadRequest&) override {
        ++finished;
        // The |= keeps the flag set once any single callback has run off the main thread.
        offMainThread |= !NSThreadIsMainThread();
    }
    void requestFailed(ResumableDownloadRequest& request) override {
        ++failed;
        error = request.error();
        offMainThread |= !NSThreadIsMainThread();
    }
    void setProgress(float p) override {
        progress.push_back(p);
        offMainThread |= !NSThreadIsMainThread();
    }
    // True after either outcome; the runUntil loops poll it.
    bool ended() const { return finished + failed > 0; }
};

// Each test gets its own catalogue server and a downloads folder in the sandbox. The destination
// is video.mp4 and the partial file is the same path with ".download" appended.
class ResumableDownloadTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        fixtures::CatalogueServer::Options options;
        options.documents = fixtures::CatalogueDocuments{};
        server = std::make_unique<fixtures::CatalogueServer>(options);
        ASSERT_TRUE(server->start());
        // Emptying the media request log lets rangesAsked see only this test's requests.
        fixtures::clearMediaRequests();
        folder = sandbox() + "/downloads";
        fs::create_directories(folder);
        destination = folder + "/video.mp4";
        partial = destination + ".download";
        recorder = std::make_shared<Recorder>();
    }

    void TearDown() override {
        // The request and queue are released, and the download machinery must go idle. Only then
        // are held stall responses released, before the server stops.
        request.reset();
        queue.reset();
        EXPECT_TRUE(ResumableDownloadWaitForIdle());
        fixtures::endMediaStalls();
        server->stop();
        PlovixTest::TearDown();
    }

    // Builds the media address for a server mode, a file size and an optional query, for example
    // url("cut", 900000, "at=300000").
    std::string url(const std::string& mode, std::uint64_t size, const std::string& query = "") const {
        return server->rootURL() + fixtures::mediaPath(mode, size, query);
    }

    // A request as the download item makes it, started through a queue of one.
    std::shared_ptr<ResumableDownloadRequest> start(const std::string& address, std::uint64_t expectedSize = 0) {
        // Each call replaces the queue and request fields, so TearDown and the assertions see the
        // latest request.
        queue = DownloadRequestQueue::queue();
        queue->setShowAccurateProgress(true);
        queue->setMaxConcurrentOperationCount(1);
        queue->go();
        request = ResumableDownloadRequest::requestWithURL(address);
        request->setDelegate(recorder);
        request->setDownloadProgressDelegate(recorder);
        request->setDownloadDestinationPath(destination);
        request->setAllowResumeForFileDownloads(true);
        request->setTimeOutSeconds(20);
        request->setShouldContinueWhenAppEntersBackground(true);
        request->setTemporaryFileDownloadPath(partial);
        // An expected size of 0 means the size is not told, as LengthCase notes.
        request->setExpectedFileSize(expectedSize);
        queue->addOperation(request);
        return request;
    }

    bool download(const std::string& address) {
        start(address);
        // Returns false if neither callback arrives within 20 seconds.
        return runUntil([&] { return recorder->ended(); }, 20);
    }

    // Writes the first size bytes of the media, like an earlier attempt that stopped there.
    void writePartial(std::uint64_t size) { writeFile(partial, fixtures::mediaBytes(0, size)); }

    // Gives the Range header of each media request in arrival order, or nullopt where a request
    // had none.
    std::vector<std::optional<std::string>> rangesAsked() const {
        std::vector<std::optional<std::string>> ranges;
        for (const auto& r : fixtures::mediaRequests()) ranges.push_back(r.range);
        return ranges;
    }

    std::unique_ptr<fixtures::CatalogueServer> server;
    std::string folder, destination, partial;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<DownloadRequestQueue> queue;
    std::shared_ptr<ResumableDownloadRequest> request;
};

TEST_F(ResumableDownloadTest, AFreshDownloadLandsAtItsDestinationWithProgressOnTheMainThread) {
    constexpr std::uint64_t size = 3'000'000;
    ASSERT_TRUE(download(url("file", size)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_EQ(recorder->failed, 0);
    EXPECT_FALSE(recorder->offMainThread);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(request->partialDownloadSize(), 0u);
    EXPECT_EQ(request->contentLength(), static_cast<std::int64_t>(size));
    // With no partial file, exactly one request is made and it carries no Range header.
    EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{std::nullopt}));
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_TRUE(std::is_sorted(recorder->progress.begin(), recorder->progress.end()));
    EXPECT_FLOAT_EQ(recorder->progress.back(), 1.0f);
    // A finished request no longer counts in the queue.
    EXPECT_EQ(queue->requestsCount(), 0u);
}

TEST_F(ResumableDownloadTest, AFinishedFileReplacesAnOlderOneAtTheDestination) {
    writeFile(destination, "an older file");
    ASSERT_TRUE(download(url("file", 70'000)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, 70'000));
}

// mode selects the server's behaviour and partialSize is the number of bytes already on disk.
// status and range are the response code and Range header the request must see; finishes says
// whether it ends in success.
struct ResumeCase {
    const char* name;
    const char* mode;
    std::uint64_t partialSize;
    bool finishes;
    long status;
    std::optional<std::string> range;
};

// Lets gtest print a case by its name.
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public ResumableDownloadTest, public ::testing::WithParamInterface<ResumeCase> {};

// What the answer to a resumed request does to the partial file.
TEST_P(ResumeTest, OnlyAUsableAnswerTouchesThePartialFile) {
    const auto& c = GetParam();
    constexpr std::uint64_t size = 1'000'000;
    writePartial(c.partialSize);
    ASSERT_TRUE(download(url(c.mode, size)));
    EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{c.range}));
    EXPECT_EQ(request->responseStatusCode(), c.status);
    EXPECT_EQ(request->partialDownloadSize(), c.partialSize);
    if (c.finishes) {
        EXPECT_EQ(recorder->finished, 1);
        EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
        EXPECT_FALSE(fs::exists(partial));
        ASSERT_FALSE(recorder->progress.empty());
        // Progress counts what was on disk before.
        EXPECT_GE(recorder->progress.front(), c.mode == std::string("file") ? float(c.partialSize) / size : 0.0f);
        EXPECT_FLOAT_EQ(recorder->progress.back(), 1.0f);
    } else {
        EXPECT_EQ(recorder->failed, 1);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, NSURLErrorBadServerResponse);
        // The HTTP status of the rejected answer travels in the error's userInfo.
        EXPECT_EQ(recorder->error->userInfo.value(kHTTPStatusCodeErrorKey, 0L), c.status);
        EXPECT_FALSE(fs::exists(destination));
        // A rejected answer must leave the partial file byte for byte as written.
        EXPECT_EQ(readFile(partial), fixtures::mediaBytes(0, c.partialSize)) << "the partial file was touched";
    }
}

// With a range honoured, 206 appends. With "norange", 200 brings the whole file and writing starts
// again. With "forbidden-resume", 403 fails and leaves the partial file alone. A partial of the
// full 1,000,000 bytes asks for "bytes=1000000-", gets 416 and still counts as finished.
INSTANTIATE_TEST_SUITE_P(
    Answers, ResumeTest,
    ::testing::Values(ResumeCase{"RangeAppends", "file", 400'000, true, 206, "bytes=400000-"},
                      ResumeCase{"WholeFileStartsAgain", "norange", 400'000, true, 200, "bytes=400000-"},
                      ResumeCase{"ErrorPageIsNotWritten", "forbidden-resume", 400'000, false, 403, "bytes=400000-"},
                      ResumeCase{"CompletePartialCountsAsFinished", "file", 1'000'000, true, 416, "bytes=1000000-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumableDownloadTest, ACutConnectionFailsKeepingWhatArrivedAndTheNextRequestContinues) {
    constexpr std::uint64_t size = 900'000, cut = 300'000;
    ASSERT_TRUE(download(url("cut", size, "at=" + std::to_string(cut))));
    EXPECT_EQ(recorder->failed, 1);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain, NSURLErrorDomain);
    EXPECT_FALSE(fs::exists(destination));
    // The partial file keeps exactly the 300,000 bytes sent before the cut.
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, cut));

    // A fresh recorder starts the counts at zero for the second attempt.
    recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(download(url("cut", size, "at=" + std::to_string(cut))));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    // The second request continues from the 300,000 bytes kept.
    EXPECT_EQ(rangesAsked().back(), "bytes=300000-");
}

TEST_F(ResumableDownloadTest, AFullDiskFailsKeepingWhatWasWrittenAndTheNextRequestGoesOnFromThere) {
    constexpr std::uint64_t size = 900'000, room = 300'000;
    {
        // While disk is in scope, only room bytes can be written, as the partial-file check shows.
        // Leaving the block lifts the limit for the retry.
        FullDisk disk(room);
        ASSERT_TRUE(download(url("file", size)));
        EXPECT_EQ(recorder->failed, 1);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, NSURLErrorCannotWriteToFile);
        EXPECT_EQ(recorder->error->localizedDescription(), "Cannot write the partial file: No space left on device");
        // The underlying POSIX error is recorded as a JSON object with its domain and code.
        EXPECT_EQ(recorder->error->userInfo[NSUnderlyingErrorKey],
                  (nlohmann::json{{"domain", NSPOSIXErrorDomain}, {"code", ENOSPC}}));
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(fixtures::fileHoldsMedia(partial, room));
    }
    recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(download(url("file", size)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    EXPECT_EQ(rangesAsked().back(), "bytes=300000-");
}

// ---- Answers that do not fit the file ----------------------------------------------

TEST_F(ResumableDownloadTest, APartialFileLongerThanTheServersFileIsReplacedOnce) {
    constexpr std::uint64_t size = 1'000'000;
    // Ten bytes too long: the request first asks for "bytes=1000010-", then once more from zero
    // with no Range. It ends with a 200 and no partial size counted.
    writePartial(size + 10);
    ASSERT_TRUE(download(url("file", size)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{"bytes=1000010-", std::nullopt}));
    EXPECT_EQ(request->responseStatusCode(), 200);
    EXPECT_EQ(request->partialDownloadSize(), 0u);

    // Known beforehand to be too long, it is not even offered.
    fixtures::clearMediaRequests();
    recorder = std::make_shared<Recorder>();
    std::filesystem::remove(destination);
    writePartial(size + 10);
    // With the expected size given as the server's size, the longer partial file is never offered,
    // so only one Range-less request is made.
    start(url("file", size), size);
    ASSERT_TRUE(runUntil([&] { return recorder->ended(); }, 20));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(ResumableDownloadTest, AServerRefusingEveryRangeIsAskedOnceMoreFromZeroAndNoMore) {
    FixtureServer refusing;
    FixtureServer::Response refusal = FixtureServer::Response::withStatus(416);
    refusal.headers.setValue("bytes */10", "Content-Range");
    refusal.acceptRanges = false;
    refusing.get("/refused.mp4", refusal);
    writePartial(100);
    ASSERT_TRUE(download(refusing.url("/refused.mp4")));
    EXPECT_EQ(recorder->failed, 1);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->userInfo.value(kHTTPStatusCodeErrorKey, 0L), 416);
    const auto asked = refusing.requestsFor("/refused.mp4");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].headers.valueForKey("Range"), "bytes=100-");
    EXPECT_EQ(asked[1].headers.valueForKey("Range"), std::nullopt);
    // The partial file that could not be continued is gone.
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(destination));
}

struct LengthCase {
    const char* name;
    const char* mode;
    std::uint64_t partialSize;
    // The expected size passed to start, where 0 means not told.
    std::uint64_t expected;  // 0: not told
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class TooLongTest : public ResumableDownloadTest, public ::testing::WithParamInterface<LengthCase> {};

// However long the body, nothing past the end of the file reaches the disk.
TEST_P(TooLongTest, StopsAtTheEndOfTheFileKeepingNothingBeyond) {
    const auto& c = GetParam();
    constexpr std::uint64_t size = 1'000'000;
    if (c.partialSize) writePartial(c.partialSize);
    start(url(c.mode, size), c.expected);
    ASSERT_TRUE(runUntil([&] { return recorder->ended(); }, 20));
    EXPECT_EQ(recorder->failed, 1);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, NSURLErrorDataLengthExceedsMaximum);
    EXPECT_FALSE(fs::exists(destination));
    // "endless" keeps sending, and the partial file is cut at exactly 1,000,000 bytes. For "file"
    // with 999,999 expected, the answer is refused before any byte is written. With 400,000 on
    // disk the partial file stays at 400,000; with none, no partial file appears.
    if (std::string(c.mode) == "endless")
        EXPECT_TRUE(fixtures::fileHoldsMedia(partial, size));
    else if (c.partialSize)
        EXPECT_TRUE(fixtures::fileHoldsMedia(partial, c.partialSize)) << "a refused answer wrote something";
    else
        EXPECT_FALSE(fs::exists(partial)) << "a refused answer wrote something";
}

// Two cases run past the size with a body that never ends, and two refuse a file whose length or
// range total is above the expected 999,999.
INSTANTIATE_TEST_SUITE_P(Answers, TooLongTest,
                         ::testing::Values(LengthCase{"EndlessBodyPastTheExpectedSize", "endless", 0, 1'000'000},
                                           LengthCase{"EndlessRangePastItsTotal", "endless", 400'000, 0},
                                           LengthCase{"LongerFileThanExpected", "file", 0, 999'999},
                                           LengthCase{"LongerRangeTotalThanExpected", "file", 400'000, 999'999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumableDownloadTest, ABodyEndingShortWithoutALengthIsACutConnectionAndTheNextRequestGoesOn) {
    constexpr std::uint64_t size = 900'000;
    // Each attempt starts with a fresh recorder and returns whether an outcome came within 20
    // seconds.
    auto attempt = [&](const std::string& query, std::uint64_t expected) {
        recorder = std::make_shared<Recorder>();
        start(url("nolength", size, query), expected);
        return runUntil([&] { return recorder->ended(); }, 20);
    };
    // A whole-file answer of unknown length, ending before the expected size.
    ASSERT_TRUE(attempt("at=300000", size));
    EXPECT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorNetworkConnectionLost);
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, 300'000));
    EXPECT_FALSE(fs::exists(destination));
    // A range whose Content-Range promises more than arrived, nothing expected.
    ASSERT_TRUE(attempt("at=600000", 0));
    EXPECT_EQ(request->responseStatusCode(), 206);
    EXPECT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorNetworkConnectionLost);
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, 600'000));
    EXPECT_FALSE(fs::exists(destination));
    // The rest arrives whole.
    ASSERT_TRUE(attempt("at=600000", 0));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    // The three attempts ask for the whole file, then "bytes=300000-", then "bytes=600000-".
    EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=300000-", "bytes=600000-"}));
}

// Missing folders on the destination path are created. Where a file stands in the way, the request
// fails with CannotCreateFile and leaves that file unchanged.
TEST_F(ResumableDownloadTest, AMissingFolderIsMadeAgainAndOneThatCannotBeFails) {
    destination = sandbox() + "/gone/deeper/video.mp4";
    partial = destination + ".download";
    ASSERT_TRUE(download(url("file", 100'000)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, 100'000));

    // A file stands where the folder should be.
    writeFile(sandbox() + "/blocked", "not a folder");
    destination = sandbox() + "/blocked/video.mp4";
    partial = destination + ".download";
    recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(download(url("file", 100'000)));
    EXPECT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorCannotCreateFile);
    EXPECT_EQ(readFile(sandbox() + "/blocked"), "not a folder");
}

TEST_F(ResumableDownloadTest, TwentySilentSecondsOnTheClockFailTheRequest) {
    constexpr std::uint64_t size = 800'000, stall = 200'000;
    start(url("stall", size, "at=" + std::to_string(stall)));
    // Waits in real time until exactly the bytes sent before the stall are on disk.
    ASSERT_TRUE(runUntil([&] { return fs::exists(partial) && fs::file_size(partial) == stall; }));
    // advance moves the test clock. Fifteen silent seconds stay under the 20-second timeout set in
    // start; another ten pass it.
    advance(15);
    EXPECT_FALSE(recorder->ended());
    advance(10);
    ASSERT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorTimedOut);
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, stall));
    EXPECT_TRUE(ResumableDownloadWaitForIdle());
    // Waiting for idle and draining the main queue makes sure no second callback follows the
    // timeout.
    drainMainQueue();
    EXPECT_EQ(recorder->failed + recorder->finished, 1);
}

TEST_F(ResumableDownloadTest, OnlySilenceCountsNotTheLengthOfTheTransfer) {
    start(url("file", 600'000, "pace=20&chunk=20000"));
    // Far more than twenty seconds pass on the clock, never ten without a byte.
    while (!recorder->ended()) {
        recorder->progress.clear();
        ASSERT_TRUE(runUntil([&] { return recorder->ended() || !recorder->progress.empty(); }));
        advance(10);
    }
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, 600'000));
}

TEST_F(ResumableDownloadTest, ADripFarBelowAnyConnectionsRateFailsAsAStallAndIsResumedAsOne) {
    constexpr std::uint64_t size = 100'000;
    // A byte every 20 ms, never silent for long: each 5 s on the clock
    // brings a byte or two.
    start(url("file", size, "pace=20&chunk=1"));
    double elapsed = 0;
    std::uint64_t arrived = 0;
    auto onDisk = [&] { return fs::exists(partial) ? fs::file_size(partial) : 0; };
    // Bounding the loop at twice the window ends it even if the request never fails; the
    // assertions below then report that.
    while (!recorder->ended() && elapsed < 2 * kMinimumTransferRateWindow) {
        // Each pass waits for the file to grow before moving the clock on, so the failure comes
        // from the low rate, not from silence.
        ASSERT_TRUE(runUntil([&] { return onDisk() > arrived; }));
        arrived = onDisk();
        advance(5);
        elapsed += 5;
    }
    ASSERT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorTimedOut);
    EXPECT_GE(elapsed, kMinimumTransferRateWindow);
    // The failure must come within one 5-second step after the window.
    EXPECT_LE(elapsed, kMinimumTransferRateWindow + 5);
    EXPECT_TRUE(ResumableDownloadWaitForIdle());

    // What arrived stays, and the next request continues it.
    arrived = onDisk();
    ASSERT_GT(arrived, 0u);
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, arrived));
    recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(download(url("file", size)));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(fixtures::fileHoldsMedia(destination, size));
    // The resumed request asks from exactly the number of bytes kept.
    EXPECT_EQ(rangesAsked().back(), "bytes=" + std::to_string(arrived) + "-");
}

TEST_F(ResumableDownloadTest, AfterClearDelegatesAndCancelNothingIsHeard) {
    constexpr std::uint64_t size = 2'000'000;
    start(url("file", size, "pace=10&chunk=16384"));
    ASSERT_TRUE(runUntil([&] { return recorder->progress.size() >= 2; }));
    request->clearDelegatesAndCancel();
    const auto heard = recorder->progress.size();
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(ResumableDownloadWaitForIdle());
    // A condition that is always false just runs the loop for 0.2 seconds, giving any late
    // callback time to arrive.
    runUntil([] { return false; }, 0.2);
    // Sixty clock seconds is far past the timeout, yet no timeout may be reported either.
    advance(60);
    EXPECT_EQ(recorder->progress.size(), heard);
    EXPECT_FALSE(recorder->ended());
    EXPECT_FALSE(fs::exists(destination));
    const auto kept = fs::file_size(partial);
    EXPECT_GT(kept, 0u);
    // The partial file keeps what arrived before the cancel, but not the whole file.
    EXPECT_LT(kept, size);
    EXPECT_TRUE(fixtures::fileHoldsMedia(partial, kept));
}

TEST_F(ResumableDownloadTest, ACancelWithTheDelegateSetReportsACancelledFailureAtOnce) {
    start(url("file", 2'000'000, "pace=10"));
    // With a delegate still set, cancel reports a cancelled failure synchronously.
    request->cancel();
    EXPECT_EQ(recorder->failed, 1);
    EXPECT_EQ(recorder->error->code, NSURLErrorCancelled);
    // A second cancel reports nothing more.
    request->cancel();
    EXPECT_EQ(recorder->failed, 1);
}

TEST_F(ResumableDownloadTest, OnlyWebAddressesAreFetchedAndTheRefusalComesLater) {
    for (const std::string address : {"file:///etc/passwd", "ftp://127.0.0.1/x.mp4", "not an address", ""}) {
        recorder = std::make_shared<Recorder>();
        start(address);
        // start never refuses synchronously; the failure only arrives once the run loop turns.
        EXPECT_FALSE(recorder->ended()) << address;
        ASSERT_TRUE(runUntil([&] { return recorder->ended(); })) << address;
        EXPECT_EQ(recorder->failed, 1) << address;
        // Either code is accepted, because a malformed address and an unsupported scheme are
        // reported differently.
        EXPECT_TRUE(recorder->error->code == NSURLErrorUnsupportedURL || recorder->error->code == NSURLErrorBadURL);
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_FALSE(fs::exists(partial));
    }
    // None of these addresses reaches the server.
    EXPECT_TRUE(fixtures::mediaRequests().empty());
}

TEST_F(ResumableDownloadTest, AQueueOfOneRunsItsRequestsOneAfterTheOther) {
    queue = DownloadRequestQueue::queue();
    queue->setMaxConcurrentOperationCount(1);
    std::vector<std::shared_ptr<Recorder>> recorders;
    std::vector<std::shared_ptr<ResumableDownloadRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        // Adding i to each size gives the three requests different addresses and files.
        auto r = ResumableDownloadRequest::requestWithURL(url("file", 100'000 + i));
        recorders.push_back(std::make_shared<Recorder>());
        r->setDelegate(recorders.back());
        r->setDownloadDestinationPath(folder + "/" + std::to_string(i) + ".mp4");
        queue->addOperation(r);
        requests.push_back(r);
    }
    // Nothing runs before go, and go starts the first request synchronously.
    EXPECT_FALSE(requests[0]->isExecuting());
    queue->go();
    EXPECT_TRUE(requests[0]->isExecuting());
    EXPECT_FALSE(requests[1]->isExecuting());
    ASSERT_TRUE(runUntil([&] { return recorders[0]->ended(); }));
    // The second request starts only once the first has ended.
    EXPECT_TRUE(requests[1]->isExecuting());
    EXPECT_FALSE(requests[2]->isExecuting());
    // cancelAllOperations fails both remaining requests synchronously, whether running or waiting,
    // and empties the queue.
    queue->cancelAllOperations();
    EXPECT_EQ(recorders[1]->failed, 1);
    EXPECT_EQ(recorders[2]->failed, 1);
    EXPECT_FALSE(requests[2]->isExecuting());
    EXPECT_EQ(queue->requestsCount(), 0u);
    // The first download, finished before the cancel, stays complete.
    EXPECT_TRUE(fixtures::fileHoldsMedia(folder + "/0.mp4", 100'000));
}

}  // namespace

// Downloads across kill -9: queued by a test host through the download queue,
// killed at some moment of the transfer, finished by the real program on its
// next launch; and the program's restart of a failed transfer on SIGUSR1.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager.h"
#include "Plovix/Managers/DownloadsTestSupport.h"
#include "Support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadSandboxVariable = "PLOVIX_DOWNLOAD_CHILD_SANDBOX";
constexpr const char* kDownloadBundleVariable = "PLOVIX_DOWNLOAD_CHILD_BUNDLE";
constexpr std::int64_t kLanguage = 7;
constexpr std::uint64_t kSize = 4'000'000;

// Polls (real time) until the condition holds or the child ends or time runs out.
bool waitForChild(ChildProcess& child, const std::function<bool()>& condition, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        if (child.exited()) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::uint64_t sizeOf(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

class DownloadsKillTest : public DownloadsTest {
protected:
    void SetUp() override {
        DownloadsTest::SetUp();
        // A transfer of about two seconds, so it can be caught at any point.
        url = mediaURL("file", kSize, "pace=30&chunk=65536");
    }

    // The store of the sandbox is left to the children.
    void handOver() {
        stopEverything();
        MagicalRecord::cleanUp();
    }

    ChildProcess host() {
        ChildProcess::Options options;
        options.out = options.err = ChildProcess::Stream::Discard;
        options.environment = {std::string(kDownloadSandboxVariable) + "=" + NSFileManager::sandboxRoot(),
                               std::string(kDownloadBundleVariable) + "=" + bundlePath};
        return ChildProcess(fs::read_symlink("/proc/self/exe"), {"--gtest_filter=DownloadsChild.QueuesOneDownload"},
                            options);
    }

    // The program, offline but for the media files.
    ChildProcess program() {
        ChildProcess::Options options;
        options.out = options.err = ChildProcess::Stream::Discard;
        options.withoutDisplay = true;
        return ChildProcess(programUnderTest(),
                            {"--sandbox", NSFileManager::sandboxRoot(), "--server", server.droppingBaseURL()}, options);
    }

    // Takes the store back and checks the download ended complete and recorded.
    void expectDownloaded() {
        ASSERT_FALSE(setupPlovixStore().has_value());
        EXPECT_TRUE(fixtures::fileHoldsMedia(completeFile(kLanguage), kSize));
        EXPECT_FALSE(fs::exists(partialFile(kLanguage)));
        ASSERT_TRUE(language(kLanguage));
        EXPECT_EQ(language(kLanguage)->isDownloaded(), true);
        EXPECT_TRUE(all<DownloadEntity>().empty());
    }

    bool complete() const { return sizeOf(completeFile(kLanguage)) == kSize && !fs::exists(partialFile(kLanguage)); }

    std::string url;
};

struct KillMoment {
    const char* name;
    // Share of the file on disk when the host dies; 0: as soon as its request arrives.
    double share;
};
void PrintTo(const KillMoment& m, std::ostream* os) { *os << m.name; }

class KillMomentTest : public DownloadsKillTest, public ::testing::WithParamInterface<KillMoment> {};

TEST_P(KillMomentTest, TheNextLaunchFinishesTheDownloadFromThePartialFile) {
    episode(kLanguage, url, kSize);
    handOver();

    auto queued = host();
    ASSERT_TRUE(queued.started());
    const auto threshold = static_cast<std::uint64_t>(GetParam().share * kSize);
    ASSERT_TRUE(waitForChild(queued, [&] {
        return !fixtures::mediaRequests().empty() && sizeOf(partialFile(kLanguage)) >= threshold;
    })) << "the host ended before the moment";
    queued.kill();
    ASSERT_FALSE(complete()) << "the download finished before the kill";
    const std::uint64_t partial = sizeOf(partialFile(kLanguage));
    EXPECT_TRUE(partial == 0 || fixtures::fileHoldsMedia(partialFile(kLanguage), partial));
    fixtures::clearMediaRequests();

    auto launched = program();
    ASSERT_TRUE(launched.started());
    ASSERT_TRUE(waitForChild(launched, [&] { return complete(); })) << "the download did not finish after the launch";
    launched.signal(SIGTERM);
    EXPECT_EQ(launched.wait(30), 0);

    const auto requests = fixtures::mediaRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range,
              partial ? std::optional<std::string>("bytes=" + std::to_string(partial) + "-") : std::nullopt);
    expectDownloaded();
}

INSTANTIATE_TEST_SUITE_P(Moments, KillMomentTest,
                         ::testing::Values(KillMoment{"AtItsFirstRequest", 0}, KillMoment{"AQuarterIn", 0.25},
                                           KillMoment{"ThreeQuartersIn", 0.75}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadsKillTest, TheProgramKilledInTurnGoesOnFromWhereItStopped) {
    episode(kLanguage, url, kSize);
    handOver();
    {
        auto queued = host();
        ASSERT_TRUE(waitForChild(queued, [&] { return sizeOf(partialFile(kLanguage)) >= kSize / 4; }));
        queued.kill();
    }
    {
        auto launched = program();
        const auto before = sizeOf(partialFile(kLanguage));
        ASSERT_TRUE(waitForChild(launched, [&] { return sizeOf(partialFile(kLanguage)) >= before + kSize / 4; }));
        launched.kill();
        ASSERT_FALSE(complete());
    }
    const std::uint64_t partial = sizeOf(partialFile(kLanguage));
    fixtures::clearMediaRequests();
    auto launched = program();
    ASSERT_TRUE(waitForChild(launched, [&] { return complete(); }));
    launched.signal(SIGTERM);
    EXPECT_EQ(launched.wait(30), 0);
    ASSERT_EQ(fixtures::mediaRequests().size(), 1u);
    EXPECT_EQ(fixtures::mediaRequests()[0].range, "bytes=" + std::to_string(partial) + "-");
    expectDownloaded();
}

TEST_F(DownloadsKillTest, TheProgramRestoresAtLaunchAndRestartsAFailedTransferOnSigusr1) {
    constexpr std::uint64_t cut = 1'500'000;
    // Stored as running by an earlier run; its connection breaks at `cut`.
    auto record = DataManager::shared()->saveDownloadEntityFromQuality(
        episode(kLanguage, mediaURL("cut", kSize, "at=" + std::to_string(cut)), kSize), false);
    record->setDownloadState(DownloadStateDownloading);
    save();
    std::filesystem::create_directories(downloadsFolderPath());
    handOver();

    auto launched = program();
    ASSERT_TRUE(waitForChild(launched, [&] { return sizeOf(partialFile(kLanguage)) == cut; }));
    // No retry of its own: the failed transfer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(fixtures::mediaRequests().size(), 1u);
    EXPECT_EQ(fixtures::mediaRequests()[0].range, std::nullopt);

    launched.signal(SIGUSR1);
    ASSERT_TRUE(waitForChild(launched, [&] { return complete(); }));
    launched.signal(SIGTERM);
    EXPECT_EQ(launched.wait(30), 0);
    ASSERT_EQ(fixtures::mediaRequests().size(), 2u);
    EXPECT_EQ(fixtures::mediaRequests()[1].range, "bytes=1500000-");
    expectDownloaded();
}

// The host side of the kill tests: queues the one stored quality through the
// download queue and lets it run on the system clock until killed. Does
// nothing when run on its own.
TEST(DownloadsChild, QueuesOneDownload) {
    const char* sandbox = std::getenv(kDownloadSandboxVariable);
    const char* bundle = std::getenv(kDownloadBundleVariable);
    if (!sandbox || !bundle) GTEST_SKIP() << "started by the kill tests";
    NSFileManager::setSandboxRoot(sandbox);
    NSBundle::setMainBundlePath(bundle);
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto quality =
        fetchOneObjectWithPredicate<QualityEntity>(NSKeyPath("language.remoteId") == kLanguage, MR_defaultContext());
    ASSERT_TRUE(quality);
    bool added = false;
    DownloadVideoManager::shared()->addQualityToDownloadQueue(quality, [&](bool ok) { added = ok; });
    ASSERT_TRUE(added);
    NSRunLoop::mainRunLoop().runUntil([] { return DownloadVideoManager::shared()->activeDownloadsCount() == 0; }, 120);
    resetAllSingletons();
    MagicalRecord::cleanUp();
}

}  // namespace

// The program killed during each stage of an update, the movie list's saved
// parts among them: the next start opens an intact store without the markers
// and completes the update.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/UpdatesManager.h"
#include "Plovix/Managers/CatalogueArchiveRoute.h"
#include "Plovix/Managers/ServerTestSupport.h"
#include "Plovix/Managers/StoreFileProbe.h"
#include "Support/CatalogueFixtures.h"
#include "Support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// The parent hands its sandbox and bundle paths to the child through these; without them the child
// test skips.
constexpr const char* kSandboxVariable = "PLOVIX_UPDATE_CHILD_SANDBOX";
constexpr const char* kBundleVariable = "PLOVIX_UPDATE_CHILD_BUNDLE";
// Catalogue sizes; the stage that cuts the movie list short overrides the movie count.
constexpr int kMovies = 1500, kShows = 600, kArtists = 600;
// The first-100 batch of a first install.
constexpr long long kBatch = 100;

// This test binary again, running only the child test, its log read through a pipe.
class UpdateChild {
public:
    // Runs this same binary again through /proc/self/exe with only the child test selected; stdout
    // is discarded and stderr, which carries the log, is piped.
    UpdateChild(const std::string& sandbox, const std::string& bundle)
        : _child(fs::read_symlink("/proc/self/exe"), {"--gtest_filter=UpdatesManagerChild.RunsOneUpdate"},
                 options(sandbox, bundle)) {
        // Non-blocking, so readAvailable returns on an empty pipe instead of stalling the poll
        // loop.
        if (_child.output() >= 0) fcntl(_child.output(), F_SETFL, O_NONBLOCK);
    }

    bool started() const { return _child.started(); }

    // Polls the child's log until the condition holds (true) or the child
    // ends or time runs out (false).
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition, double seconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            readAvailable();
            // The condition is checked before the exit test, so a line written just before the
            // child ends still counts.
            if (condition(_lines)) return true;
            if (_child.exited()) return false;
            // Polls every 200 microseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    void kill() { _child.kill(); }

    const std::vector<std::string>& lines() const { return _lines; }

private:
    static ChildProcess::Options options(const std::string& sandbox, const std::string& bundle) {
        ChildProcess::Options options;
        options.out = ChildProcess::Stream::Discard;
        options.err = ChildProcess::Stream::Pipe;
        options.environment = {std::string(kSandboxVariable) + "=" + sandbox,
                               std::string(kBundleVariable) + "=" + bundle};
        return options;
    }
    void readAvailable() {
        char buffer[4096];
        ssize_t n;
        // Reads until read returns 0 or -1, the latter also when the non-blocking pipe is empty.
        while ((n = read(_child.output(), buffer, sizeof buffer)) > 0) {
            _partial.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            // Only whole lines go to _lines; a tail without its newline waits in _partial for the
            // rest.
            while ((end = _partial.find('\n')) != std::string::npos) {
                _lines.push_back(_partial.substr(0, end));
                _partial.erase(0, end + 1);
            }
        }
    }

    ChildProcess _child;
    std::string _partial;
    std::vector<std::string> _lines;
};

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// One point where the child is killed: its name labels the test, reached says when the child is
// there, and movies sets the catalogue's movie count.
struct Stage {
    const char* name;
    // Holds when the child is in the stage (given the library folder and the server).
    std::function<bool(const std::vector<std::string>&, const std::string&, FixtureServer&)> reached;
    int movies = kMovies;
};

// The movies in the store file, read at most every 20 ms, the last count between.
long long moviesInFileNow() {
    // Static, so the throttle and last count carry over between calls within the process; the
    // count reads -1 while the file cannot be read.
    static auto last = std::chrono::steady_clock::time_point();
    static long long count = -1;
    if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(20)) {
        last = std::chrono::steady_clock::now();
        count = moviesInStoreFile();
    }
    return count;
}

// Matches a log line of the update manager holding the given text.
std::function<bool(const std::vector<std::string>&, const std::string&, FixtureServer&)> afterLine(std::string text) {
    return [text](const std::vector<std::string>& lines, const std::string&, FixtureServer&) {
        return contains(lines, "[UpdatesManager] " + text);
    };
}

const std::vector<Stage>& stages() {
    // The test parameter indexes this list in order, so its eight entries must match the Range(0,
    // 8) below.
    static const std::vector<Stage> all = {
        {"Download",
         [](const auto&, const std::string&, FixtureServer& server) {
             // Reached once the server has received any GET for the archive.
             for (const auto& r : server.requestsFor(kArchiveRoute))
                 if (r.method == "GET") return true;
             return false;
         }},
        {"Unzip", [](const auto& lines, const std::string& library,
                     FixtureServer&) { return fs::exists(library + "/tmp") || contains(lines, "Save Categories..."); }},
        {"Categories", afterLine("Save Categories...")},
        {"First100Batch", afterLine("Force movies update")},
        {"TVShows", afterLine("Save TVShows...")},
        {"Movies", afterLine("Save Movies...")},
        {"Music", afterLine("Save Music...")},
        // The movie list saved in parts: the first part is in the file.
        {"MovieParts",
         [](const auto& lines, const std::string&, FixtureServer&) {
             // Reached once the file holds more than the first-100 batch; this stage uses
             // 2*kMoviesPerSave+300 movies, so the list takes at least two full parts plus a
             // remainder.
             return contains(lines, "[UpdatesManager] Save Movies...") && moviesInFileNow() > kBatch;
         },
         static_cast<int>(2 * kMoviesPerSave + 300)},
    };
    return all;
}

class UpdatesManagerKillTest : public ServerClientTest, public ::testing::WithParamInterface<int> {
protected:
    // Counts artworks of one type; the final checks use 0 for movies, 1 for shows and 2 for
    // artists.
    static std::size_t titles(std::int64_t type) {
        return MR_findAllSortedBy<ArtworkEntity>("remoteId", true, NSKeyPath("type") == type, MR_defaultContext())
            .size();
    }
};

TEST_P(UpdatesManagerKillTest, NextStartCompletesTheUpdate) {
    const Stage& stage = stages()[static_cast<std::size_t>(GetParam())];
    fixtures::CatalogueOptions options;
    options.movies = stage.movies;
    options.shows = kShows;
    options.artists = kArtists;
    auto bytes = fixtures::zipBytes(fixtures::catalogueZipEntries(fixtures::generateCatalogue(options)));
    ASSERT_TRUE(bytes);
    auto response = FixtureServer::Response::text(*bytes, 200, "application/zip");
    response.headers.setValue(kLastModified, "Last-Modified");
    // Only the download stage gets the archive in 16 KiB chunks 50 ms apart, long enough to be
    // killed mid-transfer.
    if (std::string(stage.name) == "Download") {
        response.chunkSize = 16 * 1024;
        response.chunkDelay = 0.05;
    }
    server.get(kArchiveRoute, response);
    storeServerRoot(server.baseURL());
    // Written to disk so the child, on the same sandbox, sees the server root.
    NSUserDefaults::standardUserDefaults().synchronize();
    const std::string library = NSFileManager::defaultManager().libraryPath();

    {
        // The child lives only in this block.
        UpdateChild child(NSFileManager::sandboxRoot(), bundlePath);
        ASSERT_TRUE(child.started());
        bool reached = child.waitFor([&](const auto& lines) { return stage.reached(lines, library, server); });
        ASSERT_TRUE(reached) << "the child ended before the stage";
        child.kill();
        // A kill that arrives after completion would not test an interrupted update.
        ASSERT_FALSE(contains(child.lines(), "Update Completed.")) << "the child finished before the kill";
    }

    restart();
    // A value returned here would mean the store failed to open.
    ASSERT_FALSE(setupPlovixStore().has_value());
    // Neither the modification date nor the version may be stored after a killed update.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey(kAppVersionStoreKey));
    // The movie step leaves whole parts: the batch, then parts of kMoviesPerSave.
    const auto movies = static_cast<std::size_t>(stage.movies), kept = titles(0);
    // Allowed counts: at most the batch, all of them, or the batch plus whole parts; 100 +
    // 2*kMoviesPerSave passes, 100 + kMoviesPerSave + 1 fails.
    EXPECT_TRUE(kept <= static_cast<std::size_t>(kBatch) || kept == movies ||
                (kept - static_cast<std::size_t>(kBatch)) % kMoviesPerSave == 0)
        << kept << " movies";

    // Served again without chunking, so the completing update runs at full speed.
    auto served = FixtureServer::Response::text(*bytes, 200, "application/zip");
    served.headers.setValue(kLastModified, "Last-Modified");
    server.get(kArchiveRoute, served);
    auto manager = UpdatesManager::init();
    manager->requestUpdates();
    // The update may take up to 120 seconds.
    ASSERT_TRUE(runUntil([&] { return !manager->updateInProgress(); }, 120));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey), kLastModified);
    EXPECT_EQ(titles(0), movies);
    EXPECT_EQ(titles(1), static_cast<std::size_t>(kShows));
    EXPECT_EQ(titles(2), static_cast<std::size_t>(kArtists));
    // Neither the unzip folder nor the downloaded archive may remain.
    EXPECT_FALSE(fs::exists(library + "/tmp"));
    EXPECT_FALSE(fs::exists(library + "/.db.zip"));
    MagicalRecord::cleanUp();
}

// One instance per stage, named after it.
INSTANTIATE_TEST_SUITE_P(Stages, UpdatesManagerKillTest, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(stages()[static_cast<std::size_t>(info.param)].name);
                         });

// The program side of the kill tests: one update in the given sandbox, on the
// system clock. Does nothing when run on its own.
TEST(UpdatesManagerChild, RunsOneUpdate) {
    const char* sandbox = std::getenv(kSandboxVariable);
    const char* bundle = std::getenv(kBundleVariable);
    // Skipped when run without the variables, e.g. in a plain test run.
    if (!sandbox || !bundle) GTEST_SKIP() << "started by the kill tests";
    NSFileManager::setSandboxRoot(sandbox);
    NSBundle::setMainBundlePath(bundle);
    // The network is reported as reachable over Wi-Fi so the update can start.
    auto network = std::make_shared<ManualReachabilitySource>(NetworkReachabilityStatus::ReachableViaWiFi);
    NetworkReachabilityManager::setSourceFactory([network] { return network; });
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto manager = UpdatesManager::init();
    manager->requestUpdates();
    // The update must be under way right after the request.
    ASSERT_TRUE(manager->updateInProgress());
    // Runs the real main run loop for up to 300 seconds; the parent normally kills the child
    // before then.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !manager->updateInProgress(); }, 300));
    MagicalRecord::cleanUp();
}

}  // namespace

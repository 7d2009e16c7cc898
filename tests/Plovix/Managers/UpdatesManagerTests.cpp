/*
 * Drives UpdatesManager directly against a fixture HTTP server and a fresh store, mostly by
 * serving a zipped catalogue at the archive route, calling requestUpdates and waiting until
 * updateInProgress clears. RecordingSyncView stands in for the sync view through
 * setSyncViewProvider and pairs each reset, show and progress call with the last log line written
 * before it, so a test can tell which import step a progress tick belongs to. Outcomes are read
 * from the manager's prefixed log lines, the date and version markers in NSUserDefaults, counts of
 * stored ArtworkEntity rows by type, and whether the download and unpack paths still exist. The
 * cases cover the update decision, import order and progress, corrupted, oversized and damaged
 * archives, a full disk, a failed save and a movie save cut short.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <shared_mutex>
#include <thread>

#include <gtest/gtest.h>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/AppSleepManager.h"
#include "Managers/FilterManager.h"
#include "Managers/NewsManager.h"
#include "Managers/UpdatesManager.h"
#include "Plovix/Managers/CatalogueArchiveRoute.h"
#include "Plovix/Managers/ServerTestSupport.h"
#include "Plovix/Managers/StoreFileProbe.h"
#include "Support/CatalogueFixtures.h"
#include "Support/FullDisk.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// managerLog keeps only lines that start with this prefix and strips it, while Call::after keeps
// the whole line, which is why checks on after compare against kPrefix plus the text.
const std::string kPrefix = "[UpdatesManager] ";

// Records what the import asks of the sync view, with the last log line
// written before each call.
class RecordingSyncView : public UpdatesSyncView {
public:
    // what is "reset", "progress" or "show" followed by two digits (the show flag, then the
    // animated flag), fraction stays -1 for every call but progress, and after is the last
    // captured log line, or empty if none was captured yet.
    struct Call {
        std::string what;
        float fraction = -1;
        std::string after;
    };
    explicit RecordingSyncView(const LogCapture& log) : _log(log) {}

    void reset() override { record("reset"); }
    void show(bool show, bool animated) override {
        record(std::string("show ") + (show ? "1" : "0") + (animated ? "1" : "0"));
    }
    // Formats the fraction as a rounded percentage: 0.5 gives "50 %", 1.0 gives "100 %", and 0.994
    // gives "99 %".
    void updatedProgress(float fraction) override {
        record("progress", fraction);
        char text[32];
        std::snprintf(text, sizeof text, "%.0f %%", static_cast<double>(fraction) * 100);
        label = text;
    }

    std::vector<Call> calls;
    std::string label;

private:
    // Reads the log at the moment of the call, so the order of view calls relative to log lines is
    // kept.
    void record(std::string what, float fraction = -1) {
        auto lines = _log.lines();
        calls.push_back({std::move(what), fraction, lines.empty() ? "" : lines.back()});
    }
    // Held by reference, so the fixture's log must outlive this view.
    const LogCapture& _log;
};

class UpdatesManagerTest : public ServerClientTest {
protected:
    // The store and the server root are set up before the manager is created, and the recording
    // view is installed as provider first, so every call the manager makes to a sync view lands in
    // syncView.calls.
    void SetUp() override {
        ServerClientTest::SetUp();
        auto error = setupPlovixStore();
        ASSERT_FALSE(error.has_value());
        storeServerRoot(server.baseURL());
        syncView = std::make_shared<RecordingSyncView>(log);
        UpdatesManager::setSyncViewProvider([this] { return syncView; });
        manager = UpdatesManager::init();
        library = NSFileManager::defaultManager().libraryPath();
    }

    // The manager is released before the provider is cleared and before MagicalRecord is cleaned
    // up.
    void TearDown() override {
        manager.reset();
        UpdatesManager::setSyncViewProvider(nullptr);
        MagicalRecord::cleanUp();
        ServerClientTest::TearDown();
    }

    static fixtures::CatalogueDocuments catalogue(int movies = 60, int shows = 20, int artists = 20) {
        fixtures::CatalogueOptions options;
        options.movies = movies;
        options.shows = shows;
        options.artists = artists;
        return fixtures::generateCatalogue(options);
    }

    void serveEntries(const std::vector<fixtures::ZipEntry>& entries, const std::string& lastModified = kLastModified) {
        std::string error;
        auto bytes = fixtures::zipBytes(entries, &error);
        ASSERT_TRUE(bytes) << error;
        serveBytes(*bytes, lastModified);
    }
    void serve(const fixtures::CatalogueDocuments& documents, const std::string& lastModified = kLastModified) {
        serveEntries(fixtures::catalogueZipEntries(documents), lastModified);
    }
    // An empty lastModified serves the archive without a Last-Modified header, which the case with
    // no last-modified relies on.
    void serveBytes(const std::string& bytes, const std::string& lastModified = kLastModified) {
        auto response = FixtureServer::Response::text(bytes, 200, "application/zip");
        if (!lastModified.empty()) response.headers.setValue(lastModified, "Last-Modified");
        server.get(kArchiveRoute, response);
    }

    // nullopt leaves that key as it is, so tests that need a key absent remove it first.
    void storeMarkers(std::optional<std::string> date, std::optional<std::string> version) {
        auto& d = NSUserDefaults::standardUserDefaults();
        if (date) d.setString(*date, kDBModifiedDateStoreKey);
        if (version) d.setString(*version, kAppVersionStoreKey);
    }
    static std::optional<std::string> storedDate() {
        return NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey);
    }
    static std::optional<std::string> storedVersion() {
        return NSUserDefaults::standardUserDefaults().stringForKey(kAppVersionStoreKey);
    }

    // One attempt from requestUpdates to its end.
    void runAttempt() {
        // The idle timer is checked right after the call, so it is already disabled before
        // requestUpdates returns, not only once the work on other threads starts.
        manager->requestUpdates();
        EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
        ASSERT_TRUE(runUntil([&] { return !manager->updateInProgress(); }, 60));
        // Running the main queue after the flag clears lets the work that the attempt queued there
        // finish before the test checks alerts, markers and view calls.
        drainMainQueue();
    }

    // Only GETs are counted, because the route also receives the HEAD that decides whether to
    // download; zero means nothing was downloaded.
    std::size_t archiveGets() const {
        std::size_t n = 0;
        for (const auto& r : server.requestsFor(kArchiveRoute)) n += r.method == "GET";
        return n;
    }
    std::vector<std::string> managerLog() const {
        std::vector<std::string> lines;
        for (const auto& l : log.lines())
            if (l.rfind(kPrefix, 0) == 0) lines.push_back(l.substr(kPrefix.size()));
        return lines;
    }
    // Type 0 holds the movies, as the counts against the served movie lists show.
    static std::size_t titles(std::int64_t type) {
        return MR_findAllSortedBy<ArtworkEntity>("remoteId", true, NSKeyPath("type") == type, MR_defaultContext())
            .size();
    }
    // .db.zip is the downloaded archive and tmp the folder it unpacks into; both must be removed
    // after any ending, successful or not.
    bool filesGone() const { return !fs::exists(library + "/.db.zip") && !fs::exists(library + "/tmp"); }

    // A quiet end leaves no update or save flag set, no pending modification date, the idle timer
    // enabled again and AppSleepManager not holding an update.
    void expectQuietEnd() {
        EXPECT_FALSE(manager->updateInProgress());
        EXPECT_FALSE(manager->savingInProgress());
        EXPECT_FALSE(manager->modifiedDate());
        EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
        EXPECT_FALSE(AppSleepManager::shared()->isUpdateActive());
    }

    std::shared_ptr<RecordingSyncView> syncView;
    std::shared_ptr<UpdatesManager> manager;
    std::string library;
};

TEST_F(UpdatesManagerTest, DecisionComparesLastModifiedTextAndVersion) {
    struct Case {
        std::optional<std::string> stored, version, header;
        const char* logLine;
        bool update;
    };
    // Fields are stored date, stored version, header, expected log line and whether a date comes
    // back. A stored version that differs from the current one, or is missing, forces an update
    // even when the dates match, and a missing header returns no date whatever the log line says.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, kLastModified, "Request update", true},
        {std::nullopt, "3.9", kLastModified, "Request update", true},
        {"Mon, 30 Nov 2026 10:00:00 GMT", "3.9", kLastModified, "Request update", true},
        // Opaque text: the same moment written otherwise is a change.
        {"Tue, 1 Dec 2026 10:00:00 GMT", "3.9", kLastModified, "Request update", true},
        {kLastModified, "3.9", kLastModified, "Update not needed", false},
        {kLastModified, std::nullopt, kLastModified, "Update after app version update", true},
        {kLastModified, "3.8", kLastModified, "Update after app version update", true},
        // No header while a marker is stored: logged as a request, yet no text.
        {kLastModified, "3.9", std::nullopt, "Request update", false},
        {std::nullopt, std::nullopt, std::nullopt, "Request update", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine);
        // Both markers are cleared on every pass so a case sees only the markers it sets.
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kDBModifiedDateStoreKey);
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kAppVersionStoreKey);
        storeMarkers(c.stored, c.version);
        HTTPHeaders fields;
        // The field name is written in capitals, so finding Last-Modified here depends on a lookup
        // that ignores case.
        if (c.header) fields.setValue(*c.header, "LAST-MODIFIED");
        log.clear();
        bool called = false;
        std::optional<std::string> result;
        manager->analyzeModificationDate(fields, [&](std::optional<std::string> r) {
            called = true;
            result = r;
        });
        // Checked right after the call returns, so the callback is expected to run before
        // analyzeModificationDate returns.
        EXPECT_TRUE(called);
        EXPECT_EQ(managerLog(), std::vector<std::string>{c.logLine});
        if (c.update)
            EXPECT_EQ(result, c.header);
        else
            EXPECT_FALSE(result);
    }
}

TEST_F(UpdatesManagerTest, FirstInstallImportsTheArchiveInOrderAndStoresTheMarkersLast) {
    auto documents = catalogue(40, 20, 20);
    // A year that only an entry of the first-100 batch carries, and one that is not text.
    documents["movies_lite.json"][0]["year"] = "1901";
    // A number instead of text: the expected years below come from FilterYearsFromMovies, which
    // the filter list must match.
    documents["movies_lite.json"][1]["year"] = 2001;
    serve(documents);
    runAttempt();

    // With fewer than 100 movies the whole list of 40 goes into the forced batch, which runs after
    // the categories and before the shows; "Save Movies..." is still logged even though its list
    // is empty.
    EXPECT_EQ(managerLog(),
              (std::vector<std::string>{"Request update", "Save Categories...",
                                        "Force movies update with items count 40", "Save TVShows...", "Save Movies...",
                                        "Save Music...", "Update Completed.", "Update Time - 0.000000"}));
    expectQuietEnd();
    EXPECT_EQ(storedDate(), kLastModified);
    EXPECT_EQ(storedVersion(), "3.9");
    EXPECT_TRUE(filesGone());
    EXPECT_TRUE(UIApplication::sharedApplication()->visibleAlertViews().empty());
    EXPECT_EQ(titles(0), 40u);
    EXPECT_EQ(titles(1), 20u);
    EXPECT_EQ(titles(2), 20u);
    EXPECT_EQ(MR_findAllInContext<CategoryEntity>(MR_defaultContext()).size(), documents["cats.json"].size());
    // After the import the movie list is released while the category dictionary is kept.
    EXPECT_FALSE(manager->moviesArray());
    EXPECT_TRUE(manager->categoriesDict());

    // The years cover the batch; text years only, newest first, "All" in front.
    std::vector<std::string> years = FilterYearsFromMovies(documents["movies_lite.json"]);
    ASSERT_NE(std::find(years.begin(), years.end(), "1901"), years.end());
    years.insert(years.begin(), "All");
    EXPECT_EQ(FilterManager::shared()->yearsList(), years);
    std::vector<std::string> genres = FilterGenresFromCategories(documents["cats.json"]);
    genres.insert(genres.begin(), "All");
    EXPECT_EQ(FilterManager::shared()->genresList(), genres);

    // The sync view stays hidden through genres and the batch, then counts
    // shows and artists only (the movie step got an empty list).
    ASSERT_GE(syncView->calls.size(), 4u);
    EXPECT_EQ(syncView->calls[0].what, "reset");
    EXPECT_EQ(syncView->calls[1].what, "show 00");
    EXPECT_EQ(syncView->calls[2].what, "show 00");
    EXPECT_EQ(syncView->calls[2].after, kPrefix + "Save Categories...");
    // "show 11" is the first visible, animated show, and it comes only once the shows step has
    // logged.
    EXPECT_EQ(syncView->calls[3].what, "show 11");
    EXPECT_EQ(syncView->calls[3].after, kPrefix + "Save TVShows...");
    EXPECT_EQ(syncView->calls.back().what, "show 01");
    EXPECT_EQ(syncView->calls.back().after, kPrefix + "Update Completed.");
    std::size_t progress = 0;
    for (const auto& c : syncView->calls) progress += c.what == "progress";
    // 20 shows plus 20 artists: all 40 movies went into the batch, which ticks nothing.
    EXPECT_EQ(progress, 40u);
    EXPECT_EQ(syncView->label, "100 %");
}

TEST_F(UpdatesManagerTest, ProgressCountsEveryTitleAfterTheBatch) {
    struct Case {
        const char* what;
        int movies, shows, artists;
        std::optional<std::string> version;
        std::optional<std::size_t> batch;
    };
    // The upgrade case stores an older version, which brings the batch of 100 movies; the ordinary
    // case stores the current version, so no batch is logged and every movie is counted.
    const std::vector<Case> cases = {
        {"upgrade", 250, 30, 20, "3.8", 100},
        {"ordinary update", 80, 60, 60, "3.9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kDBModifiedDateStoreKey);
        // Any stored date that differs from the served header requests the update; the version
        // then decides whether the batch runs.
        storeMarkers("an older archive", c.version);
        serve(catalogue(c.movies, c.shows, c.artists));
        // Calls and log are cleared so the second case is not counted together with the first.
        syncView->calls.clear();
        log.clear();
        runAttempt();
        EXPECT_EQ(storedVersion(), "3.9");

        auto lines = managerLog();
        bool batchLogged =
            std::find(lines.begin(), lines.end(),
                      "Force movies update with items count " + std::to_string(c.batch.value_or(0))) != lines.end();
        EXPECT_EQ(batchLogged, c.batch.has_value());

        std::vector<RecordingSyncView::Call> progress;
        for (const auto& call : syncView->calls)
            if (call.what == "progress") progress.push_back(call);
        // Upgrade: 250 + 30 + 20 - 100 = 200 ticks; ordinary update: 80 + 60 + 60 = 200, so each
        // first tick is 1/200.
        const std::size_t total = c.movies + c.shows + c.artists - c.batch.value_or(0);
        ASSERT_EQ(progress.size(), total);
        EXPECT_EQ(progress.front().fraction, 1.0f / static_cast<float>(total));
        EXPECT_EQ(progress.back().fraction, 1.0f);
        // Shows, then the movies after the batch, then artists.
        EXPECT_EQ(progress[c.shows - 1].after, kPrefix + "Save TVShows...");
        EXPECT_EQ(progress[c.shows].after, kPrefix + "Save Movies...");
        EXPECT_EQ(progress[total - c.artists].after, kPrefix + "Save Music...");
        if (c.batch) {
            EXPECT_EQ(titles(0), static_cast<std::size_t>(c.movies));
        }
    }
}

// None of the three endings downloads the archive: an unchanged marker, a missing header and a
// failed HEAD, which logs nothing at all.
TEST_F(UpdatesManagerTest, UnchangedArchiveOrFailedHeadEndsQuietlyWithoutDownload) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> logLines;
    };
    const std::vector<Case> cases = {
        {"not needed",
         [&] {
             storeMarkers(kLastModified, "3.9");
             serve(catalogue(5, 5, 5));
         },
         {"Update not needed"}},
        {"no last-modified",
         [&] {
             storeMarkers(kLastModified, "3.9");
             serve(catalogue(5, 5, 5), "");
         },
         {"Request update"}},
        {"head fails", [&] { server.get(kArchiveRoute, FixtureServer::Response::text("gone", 404)); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        server.clearLog();
        log.clear();
        runAttempt();
        EXPECT_EQ(managerLog(), c.logLines);
        EXPECT_EQ(archiveGets(), 0u);
        expectQuietEnd();
        EXPECT_EQ(titles(0), 0u);
    }
    // The marker stored by the first case is still there after all three cases, so none of these
    // endings clears it.
    EXPECT_EQ(storedDate(), kLastModified);
}

TEST_F(UpdatesManagerTest, SecondRequestWhileAnAttemptRunsDoesNothing) {
    serve(catalogue(10, 5, 5));
    // The second call comes while the first attempt is still running, and it adds no request of
    // its own.
    manager->requestUpdates();
    manager->requestUpdates();
    ASSERT_TRUE(runUntil([&] { return !manager->updateInProgress(); }, 60));
    // One HEAD and one GET mean the second call made no request.
    EXPECT_EQ(server.requestsFor(kArchiveRoute).size(), 2u);  // one HEAD, one GET
    EXPECT_EQ(storedDate(), kLastModified);

    // The sequence itself is guarded too.
    manager->saveToLocalDataBase();
    manager->saveToLocalDataBase();
    ASSERT_TRUE(runUntil([&] { return !manager->savingInProgress(); }, 60));
    auto lines = managerLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Save Categories..."), 2);

    // Without a stored settings document nothing starts.
    NSUserDefaults::standardUserDefaults().removeObjectForKey(kSettingsStoreKey);
    // With no stored settings, requestUpdates returns without setting the flag or disabling the
    // idle timer, and the drain below confirms that nothing was queued to run later.
    ASSERT_FALSE(SettingsManager::settingsRecived());
    server.clearLog();
    manager->requestUpdates();
    EXPECT_FALSE(manager->updateInProgress());
    EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
    drainMainQueue();
    EXPECT_EQ(server.requestsFor(kArchiveRoute).size(), 0u);
}

TEST_F(UpdatesManagerTest, CorruptedArchivesShowTheAlertRemoveBothPathsAndImportNothing) {
    auto documents = catalogue(5, 5, 5);
    // The three helpers each start from the valid entries and change one thing: replace one file's
    // data, drop one file, or add one extra entry.
    auto entriesWith = [&](const std::string& name, std::string data) {
        auto entries = fixtures::catalogueZipEntries(documents);
        for (auto& e : entries)
            if (e.name == name) e.data = std::move(data);
        return entries;
    };
    auto entriesWithout = [&](const std::string& name) {
        auto entries = fixtures::catalogueZipEntries(documents);
        std::erase_if(entries, [&](const auto& e) { return e.name == name; });
        return entries;
    };
    auto plus = [&](fixtures::ZipEntry extra) {
        auto entries = fixtures::catalogueZipEntries(documents);
        entries.push_back(std::move(extra));
        return entries;
    };
    // A path inside the test sandbox, so the absolute-path case can check that nothing was written
    // there.
    const std::string outside = sandbox() + "/evil";
    struct Case {
        const char* what;
        std::vector<fixtures::ZipEntry> entries;
    };
    const std::vector<Case> cases = {
        {"subfolder", fixtures::catalogueZipEntries(documents, "data")},
        {"news_tv missing", entriesWithout("news_tv.json")},
        {"empty file", entriesWith("music_lite.json", "")},
        {"malformed json", entriesWith("tv_lite.json", "[{\"id\": 1,")},
        {"not utf-8 json", entriesWith("news_movies.json", "\xff\xfe[]")},
        {"cats is an array", entriesWith("cats.json", "[\"Drama\"]")},
        {"list is an object", entriesWith("movies_lite.json", "{\"id\": 1}")},
        {"news is null", entriesWith("news_tv.json", "null")},
        {"parent path", plus(fixtures::fileEntry("../../evil", "x"))},
        {"absolute path", plus(fixtures::fileEntry(outside, "x"))},
        {"symlink", plus(fixtures::symlinkEntry("Artworks", "../Artworks"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serveEntries(c.entries);
        runAttempt();
        auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Plovix");
        EXPECT_EQ(alerts[0]->message(), std::string(kUpdateDataCorruptedMessage));
        EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Cancel");
        // Dismissing the alert empties the visible alerts again, so the next case can expect
        // exactly one.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        drainMainQueue();
        EXPECT_TRUE(filesGone());
        EXPECT_FALSE(fs::exists(outside));
        // Neither marker is stored after a corrupted archive, so the next activation asks for the
        // archive again.
        EXPECT_FALSE(storedDate());
        EXPECT_FALSE(storedVersion());
        EXPECT_EQ(titles(0) + titles(1) + titles(2), 0u);
        expectQuietEnd();
    }
}

TEST_F(UpdatesManagerTest, ArchivesThatUnpackTooFarCountAsCorrupted) {
    // The sizes are what the archive declares; nothing that large is sent.
    std::string error;
    auto bytes = fixtures::zipBytes(fixtures::catalogueZipEntries(catalogue(5, 5, 5)), &error);
    ASSERT_TRUE(bytes) << error;
    // A missing zip passes through as nullopt, which the ASSERT on each case then reports.
    auto declaring = [](std::optional<std::string> zip, const std::string& name, std::uint64_t size) {
        return zip ? fixtures::withDeclaredSize(*zip, name, static_cast<std::uint32_t>(size)) : std::nullopt;
    };
    struct Case {
        const char* what;
        std::optional<std::string> archive;
    };
    // In the second case the three declared sizes add up to kMaxArchiveSize + 1 before the other
    // files are counted, while the movie file is exactly at the per-file limit.
    const std::vector<Case> cases = {
        {"one file over its limit", declaring(bytes, "movies_lite.json", kMaxArchiveFileSize + 1)},
        {"the whole over its limit", declaring(declaring(declaring(bytes, "movies_lite.json", kMaxArchiveFileSize),
                                                         "tv_lite.json", kMaxArchiveSize - kMaxArchiveFileSize),
                                               "music_lite.json", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.archive);
        serveBytes(*c.archive);
        runAttempt();
        auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), std::string(kUpdateDataCorruptedMessage));
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        drainMainQueue();
        EXPECT_TRUE(filesGone());
        EXPECT_FALSE(storedDate());
        EXPECT_EQ(titles(0) + titles(1) + titles(2), 0u);
        expectQuietEnd();
    }
}

TEST_F(UpdatesManagerTest, StaleFilesOfAnEarlierArchiveNeverPassTheCheck) {
    // An earlier run left a complete folder and an archive behind.
    auto documents = catalogue(5, 5, 5);
    // The stale tmp folder holds a complete catalogue, including the cats.json that the newly
    // served archive lacks.
    ASSERT_TRUE(fixtures::writeCatalogueFiles(documents, library + "/tmp"));
    { std::ofstream(library + "/.db.zip") << "old"; }
    auto entries = fixtures::catalogueZipEntries(documents);
    std::erase_if(entries, [](const auto& e) { return e.name == "cats.json"; });
    serveEntries(entries);
    runAttempt();
    // One alert means the missing cats.json was caught, so the stale copy left in tmp was not used
    // for the check.
    EXPECT_EQ(UIApplication::sharedApplication()->visibleAlertViews().size(), 1u);
    EXPECT_TRUE(filesGone());
    EXPECT_FALSE(storedDate());
}

TEST_F(UpdatesManagerTest, DamagedArchiveOrFailedDownloadEndsQuietlyAndCleansUp) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"not a zip", [&] { serveBytes("PK but not really an archive"); }},
        {"truncated",
         [&] {
             auto bytes = fixtures::zipBytes(fixtures::catalogueZipEntries(catalogue(30, 10, 10)));
             serveBytes(bytes->substr(0, bytes->size() / 2));
         }},
        {"download fails",
         [&] {
             // The HEAD answers with a header that lets the update go ahead, and only the GET
             // fails.
             auto head = FixtureServer::Response::text("", 200, "application/zip");
             head.headers.setValue(kLastModified, "Last-Modified");
             server.route("HEAD", kArchiveRoute, head);
             server.get(kArchiveRoute, FixtureServer::Response::text("broken", 500));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        runAttempt();
        // Unlike a corrupted archive, these endings show no alert.
        EXPECT_TRUE(UIApplication::sharedApplication()->visibleAlertViews().empty());
        EXPECT_TRUE(filesGone());
        EXPECT_FALSE(storedDate());
        EXPECT_EQ(titles(0), 0u);
        expectQuietEnd();
    }
}

TEST_F(UpdatesManagerTest, AFullDiskEndsTheUpdateWithItsCauseInTheLogAndLeavesTheStoreAsItWas) {
    // A first import fills the store, so the full-disk cases can check that a failed update leaves
    // it as it was.
    serve(catalogue(30, 10, 10));
    runAttempt();
    ASSERT_EQ(titles(0), 30u);
    const std::string newer = "Wed, 02 Dec 2026 10:00:00 GMT";
    auto archive = fixtures::zipBytes(fixtures::catalogueZipEntries(catalogue(60, 20, 20)));
    ASSERT_TRUE(archive);
    // A later date than the stored marker, so every attempt below decides to update.
    serveBytes(*archive, newer);
    struct Case {
        const char* where;
        std::uint64_t room;  // bytes written before the disk is full
        std::string cause;   // the log line's start; it ends in the system's reason
    };
    // 1000 bytes of room is smaller than the archive, so the download fails; archive size plus
    // 1000 lets the download finish and the unpacking fail.
    const std::vector<Case> cases = {
        {"downloading", 1000, "The archive could not be downloaded: Cannot write the download file"},
        {"unpacking", archive->size() + 1000, "The archive could not be unpacked: its files cannot be written ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        log.clear();
        {
            FullDisk disk(c.room);
            runAttempt();
        }
        const auto lines = managerLog();
        const std::string reason = ": No space left on device";
        // Each case expects a log line that starts with its cause and ends with the system's
        // reason for the failed write.
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                   return line.rfind(c.cause, 0) == 0 && line.size() > reason.size() &&
                                          line.compare(line.size() - reason.size(), reason.size(), reason) == 0;
                               }),
                  lines.end())
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(UIApplication::sharedApplication()->visibleAlertViews().empty());
        EXPECT_TRUE(filesGone());
        // Marker and counts are still those of the first import, so nothing from the newer archive
        // reached the store.
        EXPECT_EQ(storedDate(), kLastModified);
        EXPECT_EQ(titles(0), 30u);
        EXPECT_EQ(titles(1), 10u);
        EXPECT_EQ(titles(2), 10u);
        expectQuietEnd();
    }
    // Room again: the next attempt takes the newer archive.
    runAttempt();
    EXPECT_EQ(storedDate(), newer);
    EXPECT_EQ(titles(0), 60u);
}

TEST_F(UpdatesManagerTest, FailedSaveStopsTheSequenceAndTheNextActivationTriesAgain) {
    auto documents = catalogue(150, 20, 20);
    serve(documents);
    // The filter lists are filled in advance, so the test can show that a failed save leaves them
    // untouched.
    FilterManager::shared()->updateYearsFilterDataSet({"1999"});
    FilterManager::shared()->updateGenresFilterDataSet({"Kept"});
    // One page at most makes a save fail partway; with 150 movies the batch takes 100 and the
    // movie step 50.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1);
    runAttempt();

    auto lines = managerLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Update Failed."), lines.end());
    // The sequence stops before the music step and never completes.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Save Music..."), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Update Completed."), lines.end());
    expectQuietEnd();
    // No markers are written, so the next attempt requests the update again.
    EXPECT_FALSE(storedDate());
    EXPECT_FALSE(storedVersion());
    EXPECT_EQ(FilterManager::shared()->yearsList(), (std::vector<std::string>{"All", "1999"}));
    EXPECT_EQ(FilterManager::shared()->genresList(), (std::vector<std::string>{"All", "Kept"}));
    // The view is hidden at the end even though the update failed.
    EXPECT_EQ(syncView->calls.back().what, "show 01");

    // With the page limit raised, the next attempt imports the whole catalogue.
    MagicalRecord::defaultStoreCoordinator()->setMaximumPageCount(1'000'000);
    log.clear();
    runAttempt();
    EXPECT_EQ(managerLog()[0], "Request update");
    EXPECT_EQ(storedDate(), kLastModified);
    EXPECT_EQ(titles(0), 150u);
    EXPECT_EQ(titles(1), 20u);
    EXPECT_EQ(titles(2), 20u);
}

// The movie step saves its list in parts. A program that ends in the middle
// of them leaves whole parts in the store and no markers; the next start
// imports the archive again and completes the store without copies.
TEST_F(UpdatesManagerTest, AnUpdateStoppedAmongTheMoviePartsKeepsWholePartsAndIsRedoneAtTheNextStart) {
    // Two full parts of kMoviesPerSave plus 300 movies after the first 100.
    const std::size_t batch = 100, movies = 2 * kMoviesPerSave + 300;
    auto documents = catalogue(static_cast<int>(movies), 20, 20);
    serve(documents);
    auto storedMovies = [] {
        return MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 0, MR_defaultContext());
    };
    manager->requestUpdates();
    auto logged = [&](const std::string& line) {
        auto lines = managerLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Waits until the movie step has started before the store's cache is held.
    ASSERT_TRUE(runUntil([&] { return logged("Save Movies..."); }, 120));
    {
        // The store's cache held: the writer stops once a part is in the file,
        // before it goes on, and the program ends then.
        std::shared_lock held(MagicalRecord::defaultStoreCoordinator()->cacheMutex());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Polls until more movies than the batch are in the store file, meaning at least one part
        // of the movie step has been written.
        while (moviesInStoreFile() <= static_cast<long long>(batch) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(moviesInStoreFile(), static_cast<long long>(batch));
        // Abandoning the saves while the lock is held stops the writer before its next part
        // reaches the file.
        MagicalRecord::abandonSavesForExit();
    }
    ASSERT_TRUE(runUntil([&] { return !manager->updateInProgress(); }, 120));
    drainMainQueue();

    auto lines = managerLog();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Update Failed."), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Update Completed."), lines.end());
    EXPECT_FALSE(storedDate());
    EXPECT_FALSE(storedVersion());
    const auto kept = storedMovies();
    EXPECT_GT(kept, batch);
    EXPECT_LT(kept, movies);
    // kept equals 100 plus a whole number of kMoviesPerSave parts, so no part was written in half.
    EXPECT_EQ((kept - batch) % kMoviesPerSave, 0u) << kept << " movies";
    EXPECT_EQ(moviesInStoreFile(), static_cast<long long>(kept));

    // The defaults are written out before the restart so the relaunched process sees the same
    // markers, that is, none.
    NSUserDefaults::standardUserDefaults().synchronize();
    manager.reset();
    restart();
    // Reopens the store that holds the partly written movies before the new manager is created.
    ASSERT_FALSE(setupPlovixStore().has_value());
    manager = UpdatesManager::init();
    runAttempt();
    EXPECT_EQ(storedDate(), kLastModified);
    EXPECT_EQ(storedVersion(), "3.9");
    // Exactly the served count after the re-import, so the movies kept from the first run were not
    // stored twice.
    EXPECT_EQ(titles(0), movies);
    EXPECT_EQ(titles(1), 20u);
    EXPECT_EQ(titles(2), 20u);
}

// The first-100 batch leaves the movie step together with the later entries
// equal to one of its entries as a whole; the total drops by all that left.
TEST_F(UpdatesManagerTest, TheBatchTakesTheFirstMoviesAndTheirLaterCopiesOutOfTheMovieStep) {
    auto movie = [](int id, const std::string& title) { return json{{"id", id}, {"title", title}, {"year", "2000"}}; };
    json hundred = json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(movie(i, "T" + std::to_string(i)));
    auto plus = [](json list, const json& more) {
        for (const auto& entry : more) list.push_back(entry);
        return list;
    };
    json moreThanHundred = hundred;
    for (int i = 100; i < 130; ++i) moreThanHundred.push_back(movie(i, "T" + std::to_string(i)));
    json oddEntries = hundred;
    // An entry in the batch that is not an object, so the case below can check that a later copy
    // of it leaves as well.
    oddEntries[2] = "not an object";

    struct Case {
        const char* what;
        json movies;
        std::size_t batch, movieStep;
        std::vector<std::pair<int, std::string>> titles;
    };
    // The third row leaves three movies in the movie step: the other movie with id 5, the number
    // 42 and the entry without an id, stored with id 0. The copies of entries 5 and 7 and the
    // repeated string all leave.
    const std::vector<Case> cases = {
        {"a later copy leaves", plus(moreThanHundred, json::array({hundred[3]})), 100, 30, {{3, "T3"}, {129, "T129"}}},
        {"the same id with other values stays",
         plus(hundred, json::array({movie(4, "Another")})),
         100,
         1,
         {{4, "Another"}}},
        {"entries that are not objects",
         plus(oddEntries,
              json::array({movie(5, "Another"), hundred[7], "not an object", 42, {{"title", "No id"}}, hundred[5]})),
         100,
         3,
         {{5, "Another"}, {0, "No id"}}},
        {"copies within the batch stay in it", json::array({movie(1, "A"), movie(1, "A")}), 2, 0, {{1, "A"}}},
        {"no movies", json::array(), 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kDBModifiedDateStoreKey);
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kAppVersionStoreKey);
        // Shows and artists are fixed at 5 each, so the progress total is the movie step plus 10.
        auto documents = catalogue(0, 5, 5);
        documents["movies_lite.json"] = c.movies;
        serve(documents);
        syncView->calls.clear();
        log.clear();
        runAttempt();

        const auto lines = managerLog();
        EXPECT_NE(
            std::find(lines.begin(), lines.end(), "Force movies update with items count " + std::to_string(c.batch)),
            lines.end());
        std::size_t progress = 0, inMovieStep = 0;
        float last = 0;
        for (const auto& call : syncView->calls) {
            if (call.what != "progress") continue;
            ++progress;
            inMovieStep += call.after == kPrefix + "Save Movies...";
            last = call.fraction;
        }
        EXPECT_EQ(inMovieStep, c.movieStep);
        EXPECT_EQ(progress, c.movieStep + 5 + 5);
        // totalOperationsCount matches the number of ticks, so the fraction reaches exactly 1 at
        // the last one.
        EXPECT_EQ(manager->totalOperationsCount(), static_cast<std::int64_t>(c.movieStep + 5 + 5));
        EXPECT_EQ(last, 1.0f);
        for (const auto& [id, title] : c.titles) {
            auto stored = fetchOneObjectWithPredicate<ArtworkEntity>(
                NSKeyPath("remoteId") == std::int64_t{id} && NSKeyPath("type") == 0, MR_defaultContext());
            ASSERT_TRUE(stored) << id;
            EXPECT_EQ(stored->title(), title);
        }
    }

    // Nothing decoded: an empty batch, at once.
    std::optional<json> batch;
    // The callback runs before the call returns, since its result is checked right after.
    manager->prepareFirst100FeatureItemsWithCallback([&](json b, bool ready) {
        EXPECT_TRUE(ready);
        batch = std::move(b);
    });
    ASSERT_TRUE(batch);
    EXPECT_EQ(*batch, json::array());
}

}  // namespace

/*
 * Exercises the data synchronizer and the request manager against a local fixture server. Each
 * test programs answers for paths, triggers a synchronizer call, spins the run loop until the
 * callback arrives, then checks the value, the error and the request the server recorded. The
 * fixture's wait helper turns the asynchronous JSON callbacks into an Answer and asserts that
 * every callback runs on the main thread. A shared table of bad answers drives the settings and
 * alerts tests, each entry marking whether a parse error or a transfer error is expected. The last
 * tests call the request manager's header, JSON and download helpers directly.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/RequestsManager.h"
#include "Plovix/Managers/ServerTestSupport.h"

namespace fs = std::filesystem;

namespace {

// What one callback delivered. Both fields empty means the callback never fired before the
// timeout, because wait falls back to a default Answer.
struct Answer {
    std::optional<nlohmann::json> value;
    std::optional<NSError> error;
};

class DataSynchronizerTest : public ServerClientTest {
protected:
    // The callback writes into a local by reference, and runUntil spins the run loop for up to 10
    // seconds until it is set. On timeout the EXPECT fails and an empty Answer comes back, so the
    // caller's own checks fail instead of reading a missing value.
    Answer wait(const std::function<void(DataSynchronizer::JSONBlock)>& call) {
        std::optional<Answer> out;
        call([&](std::optional<nlohmann::json> v, std::optional<NSError> e) {
            // Every JSON callback, success or failure, is required to run on the main thread.
            EXPECT_TRUE(NSThreadIsMainThread());
            out = Answer{std::move(v), std::move(e)};
        });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }, 10));
        return out.value_or(Answer{});
    }
    Answer settingsDocument() {
        return wait([](auto b) { DataSynchronizer::shared()->getApplicationSettingsWithCallback(b); });
    }
    Answer alertsDocument() {
        return wait([](auto b) { DataSynchronizer::shared()->getNotificationsWithResultBlock(b); });
    }
    // Every parse failure must have this exact shape: no value, the app's error domain, code 0,
    // and a userInfo holding only the reason. The ASSERT on error stops the helper before the
    // error is dereferenced.
    void expectParseError(const Answer& a) {
        EXPECT_FALSE(a.value);
        ASSERT_TRUE(a.error);
        EXPECT_EQ(a.error->domain, "com.plovix.Plovix");
        EXPECT_EQ(a.error->code, 0);
        EXPECT_EQ(a.error->userInfo, nlohmann::json({{"reason", "Parse Error"}}));
    }

    // Same paths that ServerOverrideKeepsTheDocumentPaths expects to be appended to an overridden
    // server address.
    static constexpr const char* kSettingsPath = "/plovix/init_pv3.json";
    static constexpr const char* kAlertsPath = "/plovix/alerts_pv3.json";
};

// Every kind of bad answer for the two documents.
struct BadAnswer {
    const char* name;
    std::function<void(FixtureServer&, const std::string& path)> serve;
    // True expects the fixed parse-error shape from expectParseError; false expects only an error
    // in the URL error domain.
    bool parseError;  // else a transfer error
};

// The first six entries are 200 answers whose body is valid JSON but not an object or array
// (string, number, null), or is not JSON at all. The last three fail at transfer level: a body cut
// short, a 404, and a 500.
std::vector<BadAnswer> badAnswers() {
    using R = FixtureServer::Response;
    return {
        {"bare string", [](auto& s, auto& p) { s.get(p, R::text("\"hello\"")); }, true},
        {"number", [](auto& s, auto& p) { s.get(p, R::text("42")); }, true},
        {"json null", [](auto& s, auto& p) { s.get(p, R::text("null")); }, true},
        {"empty body", [](auto& s, auto& p) { s.get(p, R::text("")); }, true},
        {"not json", [](auto& s, auto& p) { s.get(p, R::text("<html>oops</html>")); }, true},
        {"truncated json text", [](auto& s, auto& p) { s.get(p, R::text("{\"srv\": \"http://x")); }, true},
        {"truncated transfer",
         [](auto& s, auto& p) {
             // The 500-character pad makes the body far longer than 20 bytes, so cutting after 20
             // ends the transfer in the middle of the document.
             R r = R::json({{"srv", "http://127.0.0.1/"}, {"pad", std::string(500, 'x')}});
             r.truncateAfter = 20;
             s.get(p, r);
         },
         false},
        {"404", [](auto& s, auto& p) { s.get(p, R::text("missing", 404)); }, false},
        {"500",
         [](auto& s, auto& p) {
             // Carries a well-formed JSON object, so this entry shows that a 500 status fails as a
             // transfer error even when the body would parse.
             s.get(p, R::json({{"srv", "http://x"}}, 500));
         },
         false},
    };
}

// The loop reuses one path, relying on each new answer for it taking effect for the next request.
// SCOPED_TRACE tags any failure with the entry's name.
TEST_F(DataSynchronizerTest, SettingsDocumentOfTheWrongKindIsAnError) {
    for (const auto& bad : badAnswers()) {
        SCOPED_TRACE(bad.name);
        bad.serve(server, kSettingsPath);
        auto answer = settingsDocument();
        if (bad.parseError) {
            expectParseError(answer);
        } else {
            EXPECT_FALSE(answer.value);
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->domain, NSURLErrorDomain);
        }
    }
    // nlohmann builds the array [1, 2] here, so a JSON array is refused too: only an object passes
    // as the settings document.
    server.get(kSettingsPath, FixtureServer::Response::json({1, 2}));
    expectParseError(settingsDocument());
}

// Mirror of the settings test: here only an array passes. For the bad answers just the presence of
// an error is checked, not its kind.
TEST_F(DataSynchronizerTest, AlertsDocumentMustBeAnArray) {
    for (const auto& bad : badAnswers()) {
        SCOPED_TRACE(bad.name);
        bad.serve(server, kAlertsPath);
        auto answer = alertsDocument();
        EXPECT_FALSE(answer.value);
        EXPECT_TRUE(answer.error);
    }
    // The initializer list builds the object {"id": 1}; an object is a parse error for this
    // document.
    server.get(kAlertsPath, FixtureServer::Response::json({{"id", 1}}));
    expectParseError(alertsDocument());
    // The triple braces build [{"id": 1}], which passes with its elements unchanged.
    server.get(kAlertsPath, FixtureServer::Response::json(nlohmann::json::array({{{"id", 1}}})));
    auto ok = alertsDocument();
    ASSERT_TRUE(ok.value);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ((*ok.value)[0]["id"], 1);
}

TEST_F(DataSynchronizerTest, DocumentsComeFromTheOverriddenServerWithTheClientHeaders) {
    server.get(kSettingsPath, FixtureServer::Response::json({{"srv", server.baseURL()}, {"version", "1"}}));
    auto answer = settingsDocument();
    ASSERT_TRUE(answer.value);
    EXPECT_EQ((*answer.value)["version"], "1");
    auto request = server.lastRequest(kSettingsPath);
    ASSERT_TRUE(request);
    // The fixture's preferred languages, weighted by acceptLanguageValue: the first gets q=1 and
    // the next q=0.9.
    EXPECT_EQ(request->headers.valueForKey("Accept-Language"), "en;q=1, de;q=0.9");
    EXPECT_EQ(request->headers.valueForKey("User-Agent"), "Plovix/3.9 (iPhone; iOS 7.1; Scale/2.00)");
    // The main client ignores locally cached data, so each document fetch goes to the server.
    EXPECT_EQ(DataSynchronizer::shared()->requestManager()->mainHttpClient()->requestSettings().cachePolicy,
              NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData);
}

TEST_F(DataSynchronizerTest, UserAgentFollowsThePlatformDevice) {
    // Dropping the injected facts provider makes the User-Agent come from the platform device
    // configured on the next line.
    setDeviceFactsProvider(nullptr);
    UIDevice::configure(UIDeviceSettings::iPad());
    server.get(kSettingsPath, FixtureServer::Response::json({{"srv", server.baseURL()}}));
    settingsDocument();
    // The default device setting is put back as soon as the request has been made, before any
    // checks run.
    UIDevice::configure(UIDeviceSettings::iPhone());
    const auto agent = server.lastRequest(kSettingsPath)->headers.valueForKey("User-Agent");
    EXPECT_EQ(agent, "Plovix/3.9 (iPad; iOS " + UIDeviceSettings::iPad().systemVersion + "; Scale/2.00)");

    // The rating ping carries the device identifier of the platform device.
    storeServerRoot(server.baseURL());
    // updateArtworkRating takes no callback, so the test waits on the server's request count
    // instead. The rating path is resolved against the stored server root, which is why the root
    // is stored first.
    server.get("/api/serials/set_rating/", FixtureServer::Response::json({}));
    DataSynchronizer::shared()->updateArtworkRating(3, ArtworkTypeMovie);
    ASSERT_TRUE(server.waitForRequests("/api/serials/set_rating/", 1));
    const auto udid = server.lastRequest("/api/serials/set_rating/")->query["udid"];
    EXPECT_EQ(udid, uniqueDeviceIdentifier(*UIDevice::currentDevice()));
    // The identifier is sent as a 32-character string equal to uniqueDeviceIdentifier of the
    // current device.
    EXPECT_EQ(udid.size(), 32u);
}

TEST_F(DataSynchronizerTest, ASlowDocumentStillArrivesAndADroppedConnectionFails) {
    FixtureServer::Response slow = FixtureServer::Response::json({{"srv", server.baseURL()}});
    // A 0.3 second delay stays well inside wait's 10 second limit, so the slow answer still
    // arrives.
    slow.delay = 0.3;
    server.get(kSettingsPath, slow);
    auto answer = settingsDocument();
    EXPECT_TRUE(answer.value);

    setServerOverride(server.droppingBaseURL());
    // The singletons are reset after the override changes, so the next call is served by newly
    // built instances that use the dropping address.
    resetAllSingletons();
    auto dropped = settingsDocument();
    EXPECT_FALSE(dropped.value);
    ASSERT_TRUE(dropped.error);
    // The GET still reaches the server before the connection is dropped; the failure comes from
    // the transfer, not from a request that was never sent.
    EXPECT_EQ(server.lastRequest(kSettingsPath)->method, "GET");
}

// A refused document must not replace the stored settings root. This holds for each kind of bad
// srv: a non-web scheme, a scheme with no host, a number, null, or a missing srv.
TEST_F(DataSynchronizerTest, ASettingsRootThatIsNotAWebAddressIsRefused) {
    storeServerRoot("http://old.invalid");
    for (nlohmann::json srv : {nlohmann::json("javascript:alert(1)"), nlohmann::json("file:///etc"),
                               nlohmann::json("http://"), nlohmann::json(42), nlohmann::json(nullptr)}) {
        SCOPED_TRACE(srv.dump());
        server.get(kSettingsPath, FixtureServer::Response::json({{"srv", srv}, {"version", "9"}}));
        expectParseError(settingsDocument());
    }
    server.get(kSettingsPath, FixtureServer::Response::json({{"version", "9"}}));
    expectParseError(settingsDocument());
    EXPECT_EQ(SettingsManager::shared()->settingsServerURL(), "http://old.invalid");
}

// Raw queries are compared as whole strings, so both parameter order and empty values count.
TEST_F(DataSynchronizerTest, DetailRequestsSendTheirParametersInKeyOrder) {
    storeServerRoot(server.baseURL());
    auto& sync = *DataSynchronizer::shared();
    const nlohmann::json body = {{"ok", 1}};
    for (const char* path : {"/api/serials/get_movie_data", "/api/serials/es/", "/api/serials/get_artist_data",
                             "/api/serials/e/", "/api/serials/set_rating/"}) {
        server.get(path, FixtureServer::Response::json(body));
    }
    // An absent id is sent as an empty value ("id="), not left out.
    auto movie = wait([&](auto b) { sync.getMovieDetailsWithId(std::nullopt, b); });
    EXPECT_EQ(movie.value, body);
    EXPECT_EQ(server.lastRequest("/api/serials/get_movie_data")->rawQuery, "id=");
    wait([&](auto b) { sync.getMovieDetailsWithId(77, b); });
    EXPECT_EQ(server.lastRequest("/api/serials/get_movie_data")->rawQuery, "id=77");

    wait([&](auto b) { sync.getShowDetailsWithId(5, 2, b); });
    EXPECT_EQ(server.lastRequest("/api/serials/es/")->rawQuery, "id=5&season=2");
    wait([&](auto b) { sync.getShowDetailsWithId(std::nullopt, std::nullopt, b); });
    EXPECT_EQ(server.lastRequest("/api/serials/es/")->rawQuery, "id=&season=");

    // Group-to-type pairs: 3 gives "1", 2 gives "2", 1 gives "3", and both 0 and 4 fall back to
    // "1".
    const std::vector<std::pair<std::int64_t, std::string>> groups = {{3, "1"}, {2, "2"}, {1, "3"}, {0, "1"}, {4, "1"}};
    for (const auto& entry : groups) {
        // Named copies: clang 14 does not let a lambda capture a structured binding.
        const std::int64_t group = entry.first;
        const std::string& type = entry.second;
        wait([&](auto b) { sync.getArtisDetailsWithId(9, group, b); });
        EXPECT_EQ(server.lastRequest("/api/serials/get_artist_data")->rawQuery, "id=9&type=" + type) << group;
    }

    wait([&](auto b) { sync.getEpisodeDetailsForTVShow(5, 2, 7, b); });
    // The three arguments go out as h, u and y in the order they were passed.
    EXPECT_EQ(server.lastRequest("/api/serials/e/")->rawQuery, "h=5&u=2&y=7");

    sync.updateArtworkRating(12, ArtworkTypeTVShow);
    ASSERT_TRUE(server.waitForRequests("/api/serials/set_rating/", 1));
    // DEVICE-1 comes from the fixture's injected device facts.
    EXPECT_EQ(server.lastRequest("/api/serials/set_rating/")->rawQuery, "id=12&type=tv&udid=DEVICE-1");
    // With empty device facts the rating is still sent, just with an empty udid.
    setDeviceFactsProvider([] { return DeviceFacts{}; });
    sync.updateArtworkRating(12, ArtworkTypeMusic);
    ASSERT_TRUE(server.waitForRequests("/api/serials/set_rating/", 2));
    EXPECT_EQ(server.lastRequest("/api/serials/set_rating/")->rawQuery, "id=12&type=music&udid=");
    sync.updateArtworkRating(12, static_cast<ArtworkType>(7));  // no such type: nothing is sent
    sync.updateArtworkRating(12, ArtworkTypeMovie);
    ASSERT_TRUE(server.waitForRequests("/api/serials/set_rating/", 3));
    EXPECT_EQ(server.lastRequest("/api/serials/set_rating/")->query["type"], "movie");
    // waitForRequests(…, 3) alone would be met by the movie rating; the count of exactly 3 and
    // type=movie show that type 7 sent nothing.
    EXPECT_EQ(server.requestCount("/api/serials/set_rating/"), 3u);
}

TEST_F(DataSynchronizerTest, ADetailAnswerThatIsEmptyOrNotJSONIsAParseError) {
    storeServerRoot(server.baseURL());
    auto& sync = *DataSynchronizer::shared();
    for (const char* text : {"", "not json", "{\"cut\": "}) {
        SCOPED_TRACE(text);
        server.get("/api/serials/get_movie_data", FixtureServer::Response::text(text));
        // Empty, non-JSON and truncated bodies all give the same parse error as the documents do.
        expectParseError(wait([&](auto b) { sync.getMovieDetailsWithId(1, b); }));
    }
    // Any JSON value passes unchecked, as does a transfer error.
    server.get("/api/serials/get_movie_data", FixtureServer::Response::text("[1]"));
    auto array = wait([&](auto b) { sync.getMovieDetailsWithId(1, b); });
    EXPECT_EQ(array.value, nlohmann::json({1}));
    server.get("/api/serials/get_movie_data", FixtureServer::Response::text("x", 500));
    auto failed = wait([&](auto b) { sync.getMovieDetailsWithId(1, b); });
    ASSERT_TRUE(failed.error);
    // A 500 answer on a detail endpoint reports NSURLErrorBadServerResponse as its code.
    EXPECT_EQ(failed.error->code, NSURLErrorBadServerResponse);
}

TEST_F(DataSynchronizerTest, WithoutAServerRootTheEndpointsFailAtOnceAndSendNothing) {
    auto& sync = *DataSynchronizer::shared();
    // No server root has been stored, so no endpoint URL can be built.
    EXPECT_FALSE(sync.actualURLforPath("current"));
    auto details = wait([&](auto b) { sync.getMovieDetailsWithId(1, b); });
    ASSERT_TRUE(details.error);
    // Detail calls fail at once with the "No Server Root" reason instead of sending anything.
    EXPECT_EQ(details.error->userInfo["reason"], "No Server Root");
    std::optional<NSError> headError, fileError;
    bool headDone = false, fileDone = false;
    sync.getDataBaseFileModificationDate([&](auto, auto e) {
        headError = e;
        headDone = true;
    });
    sync.getDataBaseFile([&](auto, auto e) {
        fileError = e;
        fileDone = true;
    });
    sync.updateArtworkRating(1, ArtworkTypeMovie);
    // The archive callbacks may still arrive after their calls return, so the run loop is spun
    // until both have fired.
    ASSERT_TRUE(runUntil([&] { return headDone && fileDone; }));
    EXPECT_TRUE(headError);
    EXPECT_TRUE(fileError);
    // The rating call without a root is dropped, and the server saw no request at all.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSynchronizerTest, ActualURLJoinsRootAndPathAsTheyStand) {
    storeServerRoot("http://h.invalid/");
    EXPECT_EQ(DataSynchronizer::shared()->actualURLforPath("current"), "http://h.invalid//current");
    storeServerRoot("https://h.invalid/base");
    EXPECT_EQ(DataSynchronizer::shared()->actualURLforPath("data/data_en.zip"),
              "https://h.invalid/base/data/data_en.zip");
}

TEST_F(DataSynchronizerTest, ArchiveHeadPassesHeaderFieldsOn) {
    storeServerRoot(server.baseURL());
    FixtureServer::Response archive = FixtureServer::Response::text("PK", 200, "application/zip");
    // The field is set in lower case and read back as "Last-Modified", so header lookup ignores
    // case.
    archive.headers.setValue("Tue, 01 Dec 2026 10:00:00 GMT", "last-modified");
    server.get("/data/data_en.zip", archive);
    std::optional<HTTPHeaders> fields;
    bool done = false;
    DataSynchronizer::shared()->getDataBaseFileModificationDate([&](auto h, auto e) {
        EXPECT_FALSE(e);
        fields = h;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->valueForKey("Last-Modified"), "Tue, 01 Dec 2026 10:00:00 GMT");

    // Without the field the answer is still a success; the caller decides.
    server.get("/data/data_en.zip", FixtureServer::Response::text("PK", 200, "application/zip"));
    done = false;
    DataSynchronizer::shared()->getDataBaseFileModificationDate([&](auto h, auto e) {
        EXPECT_FALSE(e);
        fields = h;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // fields was reassigned by the second callback, so this checks the new answer, which lacks the
    // field.
    EXPECT_FALSE(fields->contains("last-modified"));
}

TEST_F(DataSynchronizerTest, ArchiveIsStoredAsDotDbZipAndMarkedOnlyAfterSuccess) {
    storeServerRoot(server.baseURL());
    const std::string library = NSFileManager::defaultManager().libraryPath();
    const std::string target = library + "/.db.zip";
    auto fetch = [&] {
        // The outer optional records that the callback fired; the inner one is the path it passed,
        // empty on failure.
        std::optional<std::optional<std::string>> path;
        std::optional<NSError> error;
        DataSynchronizer::shared()->getDataBaseFile([&](auto p, auto e) {
            path = p;
            error = e;
        });
        EXPECT_TRUE(runUntil([&] { return path.has_value(); }));
        return std::make_pair(path.value_or(std::nullopt), error);
    };

    // An old file from an earlier failed update is kept while a new transfer fails.
    { std::ofstream(target) << "stale"; }
    server.get("/data/data_en.zip", FixtureServer::Response::text("gone", 404));
    auto [failedPath, failedError] = fetch();
    EXPECT_TRUE(failedError);
    EXPECT_FALSE(failedPath);
    EXPECT_FALSE(NSFileManager::defaultManager().isExcludedFromBackup(target));
    EXPECT_EQ(NSFileManager::defaultManager().contentsAtPath(target), "stale");

    // A 4096-byte body is written to the target in full on success.
    const std::string zip(4096, 'Z');
    server.get("/data/data_en.zip", FixtureServer::Response::text(zip, 200, "application/zip"));
    auto [path, error] = fetch();
    ASSERT_FALSE(error);
    EXPECT_EQ(path, target);
    EXPECT_EQ(NSFileManager::defaultManager().contentsAtPath(target), zip);
    // The backup-exclusion mark is set only after a successful transfer.
    EXPECT_TRUE(NSFileManager::defaultManager().isExcludedFromBackup(target));
    // The download is a plain request: none of the client's own header fields.
    auto request = server.lastRequest("/data/data_en.zip");
    EXPECT_FALSE(request->headers.contains("Accept-Language"));
    EXPECT_FALSE(request->headers.contains("User-Agent"));
}

TEST_F(DataSynchronizerTest, ReachabilityIsAnnouncedOnTheMainThread) {
    std::vector<std::string> heard;
    for (auto name : {kNotificationInternetBecomeActive, kNotificationInternetBecomeInActive}) {
        // The observer is registered with this fixture as owner so removeObserver(this) at the end
        // drops both registrations.
        NSNotificationCenter::defaultCenter().addObserver(this, std::string(name), nullptr,
                                                          [&](const NSNotification& n) {
                                                              EXPECT_TRUE(NSThreadIsMainThread());
                                                              heard.push_back(n.name);
                                                          });
    }
    network->setStatus(NetworkReachabilityStatus::NotReachable);
    DataSynchronizer::shared();  // the first use starts the monitor
    // Nothing is heard inside the call itself; the notification only arrives once the main queue
    // is run.
    EXPECT_TRUE(heard.empty()) << "posted through the main queue, not inside the call";
    ASSERT_TRUE(runUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], kNotificationInternetBecomeInActive);

    network->setStatus(NetworkReachabilityStatus::ReachableViaWiFi);
    // Unknown counts as not reachable, and Wi-Fi and WWAN both count as reachable, so the three
    // changes add three notifications, four in all.
    network->setStatus(NetworkReachabilityStatus::Unknown);
    network->setStatus(NetworkReachabilityStatus::ReachableViaWWAN);
    ASSERT_TRUE(runUntil([&] { return heard.size() == 4; }));
    // The notification names are compared as literals equal to the constants' own values.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"kNotificationInternetBecomeInActive", "kNotificationInternetBecomeActive",
                                        "kNotificationInternetBecomeInActive", "kNotificationInternetBecomeActive"}));
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(DataSynchronizerTest, ServerOverrideKeepsTheDocumentPaths) {
    ASSERT_TRUE(setServerOverride("http://127.0.0.1:8080"));
    EXPECT_EQ(effectiveServerAddress(kInitSettingsURL), "http://127.0.0.1:8080/plovix/init_pv3.json");
    EXPECT_EQ(effectiveServerAddress(kNotificationsURL), "http://127.0.0.1:8080/plovix/alerts_pv3.json");
    EXPECT_EQ(effectiveServerAddress(kBaseURL), "http://127.0.0.1:8080");
    // A file: override is refused and leaves the earlier override in place.
    EXPECT_FALSE(setServerOverride("file:///tmp"));
    EXPECT_EQ(serverOverride(), "http://127.0.0.1:8080");

    setServerOverride(std::nullopt);
    // With no override set, the environment variable supplies the address; an invalid value there
    // falls back to the built-in URL.
    setenv("PLOVIX_SERVER", "https://dev.invalid:9", 1);
    EXPECT_EQ(effectiveServerAddress(kInitSettingsURL), "https://dev.invalid:9/plovix/init_pv3.json");
    setenv("PLOVIX_SERVER", "javascript:alert(1)", 1);
    EXPECT_EQ(effectiveServerAddress(kInitSettingsURL), std::string(kInitSettingsURL));
    unsetenv("PLOVIX_SERVER");
    // The built-in base address is under the .invalid domain, which never resolves.
    EXPECT_NE(std::string(kBaseURL).find(".invalid"), std::string::npos);
}

// ---- Request settings -------------------------------------------------------------

TEST(RequestsManagerHeaders, AcceptLanguageWeighsUpToSixLanguages) {
    EXPECT_EQ(RequestsManager::acceptLanguageValue({"en"}), "en;q=1");
    EXPECT_EQ(RequestsManager::acceptLanguageValue({"ru", "en-US"}), "ru;q=1, en-US;q=0.9");
    // Weights fall by 0.1 from 1 and stop at six languages: eight inputs give six entries, ending
    // at f;q=0.5.
    EXPECT_EQ(RequestsManager::acceptLanguageValue({"a", "b", "c", "d", "e", "f", "g", "h"}),
              "a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5");
}

TEST(RequestsManagerHeaders, UserAgentIsTransliteratedToASCII) {
    EXPECT_EQ(RequestsManager::userAgentValue("Plovix", "3.0", "iPad", "7.0", 1),
              "Plovix/3.0 (iPad; iOS 7.0; Scale/1.00)");
    // A scale of 0 is written as 1.00; scale always prints with two decimals.
    EXPECT_EQ(RequestsManager::userAgentValue("Plovix", "3.0", "iPhone", "8.1", 0),
              "Plovix/3.0 (iPhone; iOS 8.1; Scale/1.00)");
    // Non-ASCII letters are transliterated and accents dropped, so both the app name and the
    // device name come out in plain ASCII.
    EXPECT_EQ(RequestsManager::userAgentValue("Пловикс", "3.0", "iPhóne", "8.1", 2),
              "Ploviks/3.0 (iPhone; iOS 8.1; Scale/2.00)");
    // Ideographs become space-separated syllables.
    EXPECT_EQ(RequestsManager::transliterateToASCII("日本"), "ri ben");
}

// Bare numbers and strings decode here, unlike in the settings and alerts documents; empty,
// garbage and truncated input give nothing.
TEST(RequestsManagerJSON, DecodesFragmentsAndGivesNothingForBadData) {
    EXPECT_FALSE(RequestsManager::JSONObjectFromData(""));
    EXPECT_FALSE(RequestsManager::JSONObjectFromData("nope"));
    EXPECT_FALSE(RequestsManager::JSONObjectFromData("{\"a\":"));
    EXPECT_EQ(RequestsManager::JSONObjectFromData("42"), nlohmann::json(42));
    EXPECT_EQ(RequestsManager::JSONObjectFromData("\"x\""), nlohmann::json("x"));
    EXPECT_EQ(RequestsManager::JSONObjectFromData("{\"a\":[1]}"), nlohmann::json({{"a", {1}}}));
}

class RequestsManagerDownloadTest : public ServerClientTest {};

TEST_F(RequestsManagerDownloadTest, TheServersSuggestedNameNeverLeavesTheTargetFolder) {
    auto manager = RequestsManager::initWithBaseURL(server.baseURL());
    FixtureServer::Response evil = FixtureServer::Response::text("payload", 200, "application/octet-stream");
    evil.headers.setValue("attachment; filename=\"../../escaped.txt\"", "Content-Disposition");
    server.get("/files/x", evil);
    const std::string folder = sandbox() + "/target";
    fs::create_directories(folder);
    std::optional<std::optional<std::string>> path;
    manager->downloadFileWithURL(server.url("/files/x"), folder, std::nullopt, [&](auto p, auto e) {
        EXPECT_FALSE(e);
        path = p;
    });
    ASSERT_TRUE(runUntil([&] { return path.has_value(); }));
    // Only the last component of the suggested name is used, so the file lands directly in the
    // target folder.
    EXPECT_EQ(*path, folder + "/escaped.txt");
    EXPECT_TRUE(fs::exists(folder + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(sandbox() + "/escaped.txt"));
    // Neither the sandbox nor its parent gains a file, showing the "../" parts had no effect.
    EXPECT_FALSE(fs::exists(fs::path(sandbox()).parent_path() / "escaped.txt"));
}

}  // namespace

/*
 * Tests the static helpers of VKParseOperation that derive stream links from an embed page, parse
 * and decode its charset and rewrite stored addresses, then tests whole runs through
 * VideoUnitDataSynchronizer::syncVideoUnitLanguages against a fixture server. Judging by the
 * checks, a run fetches each language's page, derives the 360, 480 and 720 links and probes them
 * with HEAD, keeping streams of at least 3,072,000 bytes. It upserts one QualityEntity per grade
 * (1, 2, 3 for 360, 480, 720) and sets parseError or parseNetworkError on failure. Each run test
 * builds languages on the unit made in SetUp, saves them, calls resolve and then reads the stored
 * rows back.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Managers/VideoUnitDataSynchronizer.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"

namespace {

using Response = FixtureServer::Response;

// ---- Pure derivation and decoding -------------------------------------------------

TEST(VKParseOperationLinks, DerivesFourVariantsFromTheSourceElement) {
    // Each case pairs a page with the four links expected from it, or nullopt when no links can be
    // derived.
    struct Case {
        const char* name;
        std::string page;
        std::optional<std::vector<std::string>> links;
    };
    // Across the cases, the token before ".mp4" becomes 240, 360, 480 and 720, escaped slashes are
    // unescaped and the query is dropped.
    const std::vector<Case> cases = {
        {"escaped slashes",
         R"(<video><source src="https:\/\/cdn.example\/v\/a.360.mp4?extra=1" type="video/mp4"></video>)",
         std::vector<std::string>{"https://cdn.example/v/a.240.mp4", "https://cdn.example/v/a.360.mp4",
                                  "https://cdn.example/v/a.480.mp4", "https://cdn.example/v/a.720.mp4"}},
        {"letters before .mp4", R"(<source src='http://h/clip.abc.mp4'>)",
         std::vector<std::string>{"http://h/clip.240.mp4", "http://h/clip.360.mp4", "http://h/clip.480.mp4",
                                  "http://h/clip.720.mp4"}},
        {"an earlier .mp4 in a script",
         R"(<script>var preview = "http://h/preview.mp4";</script><source src="http://h/v.360.mp4">)",
         std::vector<std::string>{"http://h/v.240.mp4", "http://h/v.360.mp4", "http://h/v.480.mp4",
                                  "http://h/v.720.mp4"}},
        {"no source element", R"(<video src="http://h/v.360.mp4"></video>)", std::nullopt},
        {"no .mp4 after the source", R"(<source src="http://h/v.360.webm"> <p>x</p>)", std::nullopt},
        {"a link too short", R"(<source src="a.mp4">)", std::nullopt},
        {"the tag at the very end", R"(<source src=)", std::nullopt},
        {"non-ASCII before the link",
         "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE <source src=\"http://h/\xD1\x84.360.mp4\">",
         std::vector<std::string>{"http://h/\xD1\x84.240.mp4", "http://h/\xD1\x84.360.mp4", "http://h/\xD1\x84.480.mp4",
                                  "http://h/\xD1\x84.720.mp4"}},
    };
    for (const auto& c : cases) {
        // Only the first source element counts: an earlier .mp4 in a script is ignored, and a link
        // as short as "a.mp4" gives nothing.
        EXPECT_EQ(VKParseOperation::directLinksFromResonse(c.page), c.links) << c.name;
    }
}

TEST(VKParseOperationLinks, DecodesThePageInItsNamedCharset) {
    EXPECT_EQ(VKParseOperation::charsetFromContentType("text/html; charset=windows-1251"), "windows-1251");
    // The key matches in any case, quotes are stripped and the value stops at ';'.
    EXPECT_EQ(VKParseOperation::charsetFromContentType("text/html;Charset=\"UTF-8\";q=1"), "UTF-8");
    EXPECT_FALSE(VKParseOperation::charsetFromContentType("text/html"));
    // An absent or empty charset value gives no charset.
    EXPECT_FALSE(VKParseOperation::charsetFromContentType("text/html; charset="));

    // "Видео" in windows-1251 and in KOI8-R.
    EXPECT_EQ(VKParseOperation::decodePage("\xC2\xE8\xE4\xE5\xEE", "windows-1251"),
              "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE");
    EXPECT_EQ(VKParseOperation::decodePage("\xF7\xC9\xC4\xC5\xCF", "koi8-r"),
              "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE");
    EXPECT_EQ(VKParseOperation::decodePage("plain", "ISO-8859-1"), "plain");
    // An unknown or empty charset name, or bytes invalid in the named charset, give nullopt
    // instead of a guessed decoding.
    EXPECT_FALSE(VKParseOperation::decodePage("plain", "x-no-such-charset"));
    EXPECT_FALSE(VKParseOperation::decodePage("plain", ""));
    EXPECT_FALSE(VKParseOperation::decodePage("bad \xC3\x28 bytes", "utf-8"));
}

TEST(VKParseOperationLinks, StoredAddressesUsePlainHttp) {
    EXPECT_EQ(VKParseOperation::storedDirectURL("https://cdn.example/v/a.720.mp4?r=https://x"),
              "http://cdn.example/v/a.720.mp4?r=http://x");
    EXPECT_EQ(VKParseOperation::storedDirectURL("http://cdn.example/a.mp4"), "http://cdn.example/a.mp4");
}

// ---- Runs against the fixture server -------------------------------------------------

class VKParseOperationTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        // One show, group and unit per test; all languages below hang from this unit.
        CatalogueStoreTest::SetUp();
        show = makeTitle(1, 100);
        unit = makeUnit(makeGroup(show, 2), 5);
    }

    // The hash parameter tells the pages apart in the server's request log.
    std::string pageAddress(const std::string& name) { return server.url("/video_ext.php?oid=1&id=2&hash=" + name); }

    // An embed page whose stream links are "<base>/<name>.NNN.mp4", slashes escaped.
    void servePage(const std::string& path, const std::string& streamBase, const std::string& charset = "utf-8") {
        std::string escaped;
        // Every '/' is written as "\/", so each run also covers unescaping.
        for (char c : streamBase) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
        // The script's intro.mp4 comes before the source element, so the run must skip it when
        // deriving the links.
        server.get(path, Response::text("<html><script>var p = 'intro.mp4';</script><video><source src=\"" + escaped +
                                            ".360.mp4\" type=\"video/mp4\"></video></html>",
                                        200, "text/html; charset=" + charset));
    }
    void serveStreams(const std::string& name, std::optional<std::size_t> s360, std::optional<std::size_t> s480,
                      std::optional<std::size_t> s720) {
        // A missing size routes the variant to 404; the 240 variant is never routed here.
        const std::pair<const char*, std::optional<std::size_t>> sizes[] = {
            {"360", s360}, {"480", s480}, {"720", s720}};
        for (const auto& [variant, size] : sizes)
            server.route("HEAD", "/streams/" + name + "." + variant + ".mp4",
                         size ? streamOfSize(*size) : Response::withStatus(404));
    }

    void resolve(const std::vector<std::shared_ptr<LanguageEntity>>& languages) {
        bool done = false, result = false;
        // The callback runs on the test's loop, so runUntil pumps it for at most 30 s.
        VideoUnitDataSynchronizer::syncVideoUnitLanguages(languages, [&](bool ok) {
            done = true;
            result = ok;
        });
        ASSERT_TRUE(runUntil([&] { return done; }, 30));
        // A run reports success even when single pages fail, as the later tests rely on.
        EXPECT_TRUE(result);
    }

    static std::vector<std::int64_t> grades(const std::shared_ptr<LanguageEntity>& language) {
        std::vector<std::int64_t> out;
        // Grades appear in sortedQualities order, with -1 for a row that has no grade.
        for (const auto& q : language->sortedQualities()) out.push_back(q->grade().value_or(-1));
        return out;
    }

    std::shared_ptr<ArtworkEntity> show;
    std::shared_ptr<VideoUnitEntity> unit;
};

TEST_F(VKParseOperationTest, StoresEveryProbedStreamOfAtLeastTheMinimalSize) {
    servePage("/video_ext.php", server.url("/streams/a"));
    // 3,071,999 is one byte under the 3,072,000 minimum and is dropped; 480 sits exactly at the
    // minimum and is kept.
    serveStreams("a", 3'071'999, 3'072'000, 5'000'000);
    // A large 240 stream is served, but never stored or probed.
    server.route("HEAD", "/streams/a.240.mp4", streamOfSize(9'000'000));
    auto language = makeLanguage(unit, 7, "ru", pageAddress("h1"));
    save();

    resolve({language});

    EXPECT_EQ(grades(language), (std::vector<std::int64_t>{2, 3}));
    auto q480 = language->nearestQualityGrade(2);
    ASSERT_TRUE(q480);
    EXPECT_EQ(q480->directURL(), server.url("/streams/a.480.mp4"));
    EXPECT_EQ(q480->fileSize(), 3'072'000.0);
    // 3,072,000 bytes are shown as "3 MB".
    EXPECT_EQ(q480->videoSize(), "3 MB");
    EXPECT_EQ(language->parseError(), false);
    EXPECT_EQ(language->parseNetworkError(), 0);

    // The page request: the fixed browser identity and the time in whole seconds.
    auto page = server.lastRequest("/video_ext.php");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->headers.valueForKey("User-Agent"), std::string(kVKUserAgent));
    EXPECT_EQ(page->query.at("hash"), "h1");
    // rand is the clock's current time cut to whole seconds.
    EXPECT_EQ(page->query.at("rand"), std::to_string(static_cast<std::int64_t>(clock().now())));
    // The probes: HEAD only, with the same identity; the 240 variant never.
    EXPECT_EQ(server.requestCount("/streams/a.240.mp4"), 0u);
    for (const char* v : {"360", "480", "720"}) {
        auto probe = server.lastRequest(std::string("/streams/a.") + v + ".mp4");
        ASSERT_TRUE(probe) << v;
        EXPECT_EQ(probe->method, "HEAD");
        EXPECT_EQ(probe->headers.valueForKey("User-Agent"), std::string(kVKUserAgent));
    }
    // Saved through to the file: still there after a restart.
    MagicalRecord::cleanUp();
    // The store is closed and opened again from its file, so only persisted rows are found.
    restart();
    // An empty result means the store opened without error.
    ASSERT_FALSE(setupPlovixStore().has_value());
    auto reopened = first<LanguageEntity>(NSKeyPath("remoteId") == 7);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(grades(reopened), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(VKParseOperationTest, ARepeatedRunUpdatesOneRowPerGradeAndNeverRemovesOne) {
    servePage("/video_ext.php", server.url("/streams/b"));
    serveStreams("b", 4'000'000, 4'000'000, 4'000'000);
    auto language = makeLanguage(unit, 8, "en", pageAddress("h2"));
    save();
    resolve({language});
    EXPECT_EQ(grades(language), (std::vector<std::int64_t>{1, 2, 3}));

    resolve({language});
    // A second identical run updates the three rows instead of adding new ones.
    EXPECT_EQ(all<QualityEntity>().size(), 3u);

    // The 720 probe is refused now: the row it had stays as it was, the others follow their answers.
    serveStreams("b", 5'000'000, 4'000'000, std::nullopt);
    resolve({language});
    // The 720 row stays with its old 4,000,000, the 360 row takes 5,000,000, and one refused probe
    // alone sets no error.
    EXPECT_EQ(grades(language), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(language->nearestQualityGrade(1)->fileSize(), 5'000'000.0);
    EXPECT_EQ(language->nearestQualityGrade(3)->fileSize(), 4'000'000.0);
    EXPECT_EQ(language->parseError(), false);

    // The page is down for a moment: every stream stays, the failure is flagged.
    server.get("/video_ext.php", Response::withStatus(503));
    // A failed page removes nothing but sets parseError.
    resolve({language});
    EXPECT_EQ(grades(language), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(all<QualityEntity>().size(), 3u);
    EXPECT_EQ(language->parseError(), true);
}

TEST_F(VKParseOperationTest, RejectedProbesStoreNothingAndSetTheErrorFlag) {
    // 360: no Content-Length (chunked); 480: 404; 720: answers after the time-out.
    servePage("/video_ext.php", server.url("/streams/c"));
    auto chunked = streamOfSize(5'000'000);
    // Turning off acceptRanges makes this stream answer without a Content-Length, so its size is
    // unknown and it is rejected.
    chunked.acceptRanges = false;
    server.route("HEAD", "/streams/c.360.mp4", chunked);
    server.route("HEAD", "/streams/c.480.mp4", Response::withStatus(404));
    auto slow = streamOfSize(5'000'000);
    slow.delay = 5;
    server.route("HEAD", "/streams/c.720.mp4", slow);
    // 0.3 s against the 5 s delay: the 720 probe fails on time-out.
    VKParseOperation::setProbeTimeout(0.3);
    auto language = makeLanguage(unit, 9, "en", pageAddress("h3"));
    makeQuality(language, 3, "http://old/stream.mp4", 9e6);
    save();

    const auto started = std::chrono::steady_clock::now();
    resolve({language});
    // Under 4 s shows the slow probe was abandoned rather than awaited.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

    // Only the stream an earlier run stored, untouched.
    EXPECT_EQ(grades(language), (std::vector<std::int64_t>{3}));
    // The earlier row's address and size are left as they were.
    EXPECT_EQ(language->nearestQualityGrade(3)->directURL(), "http://old/stream.mp4");
    EXPECT_EQ(language->parseError(), true);
    EXPECT_EQ(language->parseNetworkError(), 0);
}

TEST_F(VKParseOperationTest, PagesThatCannotBeReadGiveNoLinksAndTheRunGoesOn) {
    struct Page {
        const char* name;
        Response response;
    };
    // Each bad page fails in its own way: missing or unknown charset, a 404 status, an empty body,
    // no .mp4 link, or a non-HTTP scheme.
    std::vector<Page> pages = {
        {"no-charset", Response::text(R"(<source src="http://x/v.360.mp4">)", 200, "text/html")},
        {"unknown-charset",
         Response::text(R"(<source src="http://x/v.360.mp4">)", 200, "text/html; charset=x-martian")},
        {"not-found", Response::text(R"(<source src="http://x/v.360.mp4">)", 404, "text/html; charset=utf-8")},
        {"empty", Response::text("", 200, "text/html; charset=utf-8")},
        {"no-mp4", Response::text(R"(<source src="http://x/v.360.webm">)", 200, "text/html; charset=utf-8")},
        {"ftp-links", Response::text(R"(<source src="ftp://x/v.360.mp4">)", 200, "text/html; charset=utf-8")},
    };
    std::vector<std::shared_ptr<LanguageEntity>> languages;
    std::int64_t id = 20;
    for (auto& p : pages) {
        server.get(std::string("/pages/") + p.name, p.response);
        languages.push_back(makeLanguage(unit, id++, p.name, server.url(std::string("/pages/") + p.name + "?x=1")));
    }
    // A good page after the bad ones, in windows-1251.
    server.get("/pages/good",
               Response::text("\xC2\xE8\xE4\xE5\xEE <source src=\"" + server.url("/streams/d") + ".360.mp4\">", 200,
                              "text/html; charset=windows-1251"));
    serveStreams("d", 3'500'000, std::nullopt, std::nullopt);
    auto good = makeLanguage(unit, id, "good", server.url("/pages/good?x=1"));
    languages.push_back(good);
    save();

    resolve(languages);

    for (std::size_t i = 0; i + 1 < languages.size(); ++i) {
        EXPECT_EQ(languages[i]->parseError(), true) << pages[i].name;
        EXPECT_EQ(languages[i]->parseNetworkError(), 0) << pages[i].name;
        EXPECT_TRUE(languages[i]->qualities().empty()) << pages[i].name;
    }
    // No link from the bad pages was probed on this server.
    EXPECT_EQ(server.requestCount("/v.360.mp4"), 0u);
    EXPECT_EQ(good->parseError(), false);
    EXPECT_EQ(grades(good), (std::vector<std::int64_t>{1}));
}

TEST_F(VKParseOperationTest, ADrippingEmbedPageEndsAtItsDeadlineAndTheRunGoesOn) {
    // The headers of a long page, then a byte every 50 ms: never silent for long.
    auto drip = Response::text(std::string(100'000, ' '), 200, "text/html; charset=utf-8");
    // Sending one byte every 50 ms would take 5,000 s for 100,000 bytes, so only a deadline on the
    // whole page can end it, not an idle timeout.
    drip.chunkSize = 1;
    drip.chunkDelay = 0.05;
    server.get("/pages/drip", drip);
    servePage("/video_ext.php", server.url("/streams/g"));
    serveStreams("g", 4'000'000, std::nullopt, std::nullopt);
    // A one-second limit for the whole page.
    VKParseOperation::setPageTimeout(1);
    auto dripping = makeLanguage(unit, 35, "a", server.url("/pages/drip?x=1"));
    makeQuality(dripping, 2, "http://old/stream.mp4", 9e6);
    auto next = makeLanguage(unit, 36, "b", pageAddress("h8"));
    save();

    const auto started = std::chrono::steady_clock::now();
    resolve({dripping, next});
    // A bound only a hang reaches.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(dripping->parseError(), true);
    EXPECT_EQ(dripping->parseNetworkError(), 0);
    // The dripping language keeps its earlier grade-2 row, and the next language still gets its
    // own grade-1 row.
    EXPECT_EQ(grades(dripping), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(next->parseError(), false);
    EXPECT_EQ(grades(next), (std::vector<std::int64_t>{1}));
}

TEST_F(VKParseOperationTest, OfflineMarksThisAndEveryLaterVersion) {
    servePage("/video_ext.php", server.url("/streams/e"));
    serveStreams("e", 4'000'000, std::nullopt, std::nullopt);
    auto online = makeLanguage(unit, 30, "a", pageAddress("h5"));
    // Nothing listens on port 1: the connection is refused.
    auto offline = makeLanguage(unit, 31, "b", "http://127.0.0.1:1/video_ext.php?oid=1");
    auto later = makeLanguage(unit, 32, "c", pageAddress("h6"));
    save();
    // The network goes down once the first page has been read.
    server.route("HEAD", "/streams/e.720.mp4", [this](const FixtureServer::Request&) {
        network->setStatus(NetworkReachabilityStatus::NotReachable);
        return Response::withStatus(404);
    });

    resolve({online, offline, later});

    EXPECT_EQ(online->parseNetworkError(), 0);
    EXPECT_EQ(online->parseError(), false);
    // The offline code comes from reachability being down, not from the connection failure alone.
    EXPECT_EQ(offline->parseNetworkError(), NSURLErrorNotConnectedToInternet);
    EXPECT_EQ(offline->parseError(), true);
    // The flag holds to the end of the run, even for a page that loads.
    EXPECT_EQ(later->parseNetworkError(), NSURLErrorNotConnectedToInternet);
}

TEST_F(VKParseOperationTest, ARefusedConnectionWhileOnlineIsNoOfflineError) {
    // Same refused address as the offline case, but reachability stays up, so only parseError is
    // set.
    auto language = makeLanguage(unit, 33, "a", "http://127.0.0.1:1/video_ext.php?oid=1");
    save();
    resolve({language});
    EXPECT_EQ(language->parseError(), true);
    EXPECT_EQ(language->parseNetworkError(), 0);
}

TEST_F(VKParseOperationTest, ResolutionsOfOneVersionNeverOverlap) {
    std::atomic<int> inFlight{0}, most{0};
    const std::string stream = server.url("/streams/f");
    server.route("GET", "/video_ext.php", [&](const FixtureServer::Request&) {
        // Counts requests in flight at once, and the compare-exchange loop raises most to the
        // highest count seen.
        const int now = ++inFlight;
        int seen = most.load();
        // On failure compare_exchange_weak reloads seen, so the loop ends once now no longer
        // exceeds it or the swap succeeds.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The 150 ms sleep widens the window in which overlapping runs would be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inFlight;
        return Response::text("<source src=\"" + stream + ".360.mp4\">", 200, "text/html; charset=utf-8");
    });
    serveStreams("f", 4'000'000, 4'000'000, 4'000'000);
    auto language = makeLanguage(unit, 40, "a", pageAddress("h7"));
    save();

    int done = 0;
    for (int i = 0; i < 3; ++i)
        VideoUnitDataSynchronizer::syncVideoUnitLanguages({language}, [&](bool ok) {
            EXPECT_TRUE(ok);
            ++done;
        });
    ASSERT_TRUE(runUntil([&] { return done == 3; }, 30));

    // A peak of 1 shows the runs were serialised; three page requests show none was skipped, and
    // the rows still number three.
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(server.requestCount("/video_ext.php"), 3u);
    EXPECT_EQ(all<QualityEntity>().size(), 3u);
}

}  // namespace

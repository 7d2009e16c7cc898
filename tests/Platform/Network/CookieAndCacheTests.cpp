// The shared cookie storage and URL cache, alone and under the HTTP client.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "Network/HTTPClient.h"
#include "Network/NSHTTPCookieStorage.h"
#include "Network/NSURLCache.h"
#include "Support/PlovixTest.h"

namespace {

// Runs an in-process HTTP server on a background thread for the tests that call start(); the
// parsing and capacity tests never start it.
class CookieAndCacheTest : public PlovixTest {
protected:
    void TearDown() override {
        // The thread is only joinable after start(), so tests without a server skip the stop and
        // join.
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
        PlovixTest::TearDown();
    }
    std::string start() {
        server.set_keep_alive_max_count(1);  // no idle connection delays the stop
        // bind_to_any_port picks a free loopback port, and listening is started separately so the
        // port is known before the thread begins serving.
        const int port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
        return "http://127.0.0.1:" + std::to_string(port);
    }
    // Sends one request through a fresh client with an empty base URL, so the URL must be
    // absolute. It pumps the main loop until the completion fills out; on a timeout the EXPECT
    // fails and an empty HTTPResult is returned.
    HTTPResult get(const std::string& url,
                   NSURLRequestCachePolicy policy = NSURLRequestCachePolicy::UseProtocolCachePolicy,
                   bool cookies = true) {
        HTTPRequest r;
        r.url = url;
        r.cachePolicy = policy;
        r.HTTPShouldHandleCookies = cookies;
        std::optional<HTTPResult> out;
        HTTPClient::clientWithBaseURL("")->dataTaskWithRequest(r, [&](const HTTPResult& result) { out = result; });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(HTTPResult{});
    }
    httplib::Server server;
    std::thread thread;
};

TEST_F(CookieAndCacheTest, SetCookieIsParsedAndMatchedByDomainPathSecurityAndExpiry) {
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    struct Case {
        const char* header;
        const char* from;
        bool accepted;
    };
    // The rejected headers are a Domain not covering the host, a bare top-level domain, Secure
    // over plain http, a header with no name=value pair, and a non-http source URL.
    const Case cases[] = {
        {"a=1", "http://www.site.test/dir/page", true},
        {"b=2; Domain=.site.test; Path=/", "http://www.site.test/", true},
        {"c=3; Domain=other.test", "http://www.site.test/", false},  // another site
        {"d=4; Domain=test", "http://www.site.test/", false},        // a whole top-level domain
        {"e=5; Secure", "http://www.site.test/", false},             // secure over plain http
        {"f=6; Max-Age=10", "https://www.site.test/", true},
        {"novalue", "http://www.site.test/", false},
        {"g=7", "file:///etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(storage->setCookieFromHeader(c.header, c.from), c.accepted) << c.header;

    // a: host-only, path "/dir"; b: every subdomain; f: this host, expires.
    EXPECT_EQ(storage->cookieHeaderForURL("http://www.site.test/dir/x"), "a=1; b=2; f=6");
    // "/directory" begins with "/dir" but is not under it, so a is left out.
    EXPECT_EQ(storage->cookieHeaderForURL("http://www.site.test/directory"), "b=2; f=6");
    EXPECT_EQ(storage->cookieHeaderForURL("http://img.site.test/dir/x"), "b=2");
    EXPECT_EQ(storage->cookieHeaderForURL("http://elsewhere.test/"), "");
    // The test clock moves 11 seconds, past f's Max-Age of 10, so f is no longer sent, even over
    // https.
    advance(11);
    EXPECT_EQ(storage->cookieHeaderForURL("https://www.site.test/"), "b=2");
    // A later cookie of the same name, domain and path replaces it; deleting removes it.
    storage->setCookieFromHeader("b=9; Domain=site.test; Path=/", "http://www.site.test/");
    // Only a and the new b remain. So Domain=site.test and Domain=.site.test count as the same
    // domain, and the expired f is no longer listed.
    ASSERT_EQ(storage->cookies().size(), 2u);
    EXPECT_EQ(storage->cookieHeaderForURL("http://www.site.test/"), "b=9");
    for (const auto& c : storage->cookies()) storage->deleteCookie(c);
    EXPECT_TRUE(storage->cookies().empty());
}

TEST_F(CookieAndCacheTest, TheClientSendsAndKeepsSharedCookiesUnlessTheRequestOptsOut) {
    std::vector<std::string> seen;
    std::mutex mutex;
    // Records each request's Cookie header and answers every request with Set-Cookie visit=1.
    server.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen.push_back(req.get_header_value("Cookie"));
        res.set_header("Set-Cookie", "visit=1; Path=/");
        res.set_content("ok", "text/plain");
    });
    const std::string root = start();
    get(root + "/page");
    get(root + "/page");
    get(root + "/page", NSURLRequestCachePolicy::UseProtocolCachePolicy, false);
    std::lock_guard lock(mutex);
    // The first request has no cookie yet. The second sends the one stored from the first answer.
    // The third opted out of cookie handling, so it sends none.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "visit=1", ""}));
    // Exactly one shared cookie is stored across the three answers.
    EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(), 1u);
}

TEST_F(CookieAndCacheTest, FreshAnswersComeFromTheCacheAndAZeroCapacityCacheKeepsNothing) {
    // One counter serves both routes, so each body shows how many requests the server has answered
    // in total.
    std::atomic<int> hits{0};
    server.Get("/fresh", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "max-age=60");
        res.set_content("answer " + std::to_string(++hits), "text/plain");
    });
    server.Get("/nostore", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store, max-age=60");
        res.set_content("n" + std::to_string(++hits), "text/plain");
    });
    const std::string root = start();
    EXPECT_EQ(get(root + "/fresh").body, "answer 1");
    EXPECT_EQ(get(root + "/fresh").body, "answer 1");  // fresh: no request
    // Reloading bypasses the cached answer and reaches the server, giving 2.
    EXPECT_EQ(get(root + "/fresh", NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData).body, "answer 2");
    advance(61);
    EXPECT_EQ(get(root + "/fresh").body, "answer 3");  // stale: asked again
    EXPECT_EQ(get(root + "/fresh", NSURLRequestCachePolicy::ReturnCacheDataElseLoad).body, "answer 3");
    get(root + "/nostore");
    // The no-store request takes count 4 and is not kept, despite its max-age.
    EXPECT_FALSE(NSURLCache::sharedURLCache()->cachedResponseForURL(root + "/nostore"));

    NSURLCache::sharedURLCache()->removeAllCachedResponses();
    EXPECT_EQ(NSURLCache::sharedURLCache()->cachedResponseCount(), 0u);
    // A cache of zero capacity replaces the shared one. The next two requests reach the server as
    // 5 and 6, and nothing is stored.
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(0, 0, std::nullopt));
    EXPECT_EQ(get(root + "/fresh").body, "answer 5");
    EXPECT_EQ(get(root + "/fresh").body, "answer 6");
    EXPECT_EQ(NSURLCache::sharedURLCache()->cachedResponseCount(), 0u);
}

TEST_F(CookieAndCacheTest, TheCacheMakesRoomForNewAnswersWithinItsCapacity) {
    NSURLCache cache(2000, 0, std::nullopt);
    // Thirty 70-byte bodies total 2100 bytes, more than the 2000-byte capacity, so some must go.
    // Advancing the clock one second each time gives every entry a distinct store time, and entry
    // 0, the oldest, is the one expected gone.
    for (int i = 0; i < 30; ++i) {
        advance(1);
        cache.storeCachedResponse("http://h.test/" + std::to_string(i), {{}, std::string(70, 'x'), clock().now()});
    }
    EXPECT_LE(cache.currentMemoryUsage(), 2000u);
    EXPECT_TRUE(cache.cachedResponseForURL("http://h.test/29"));
    EXPECT_FALSE(cache.cachedResponseForURL("http://h.test/0"));
    // An answer larger than a twentieth of the capacity is never kept.
    cache.storeCachedResponse("http://h.test/big", {{}, std::string(200, 'x'), clock().now()});
    EXPECT_FALSE(cache.cachedResponseForURL("http://h.test/big"));
}

}  // namespace

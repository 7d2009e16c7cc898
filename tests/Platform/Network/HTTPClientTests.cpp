/*
 * Exercises HTTPClient and its URL and header helpers against a local FixtureServer, with
 * completions delivered on the main queue and awaited by pumping it. The tests cover query
 * encoding, status mapping, refused schemes, redirect limits, idle and whole-answer timeouts,
 * truncation and cancellation. For downloads they check that a file is replaced only when complete
 * and that size limits, a minimum transfer rate and a full disk are respected. They also cover
 * blocking requests from worker threads, certificate pinning against a TLS server with freshly
 * generated self-signed certificates, and placeholder hosts that fail as offline without a lookup.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Network/CurlSupport.h"
#include "Network/HTTPClient.h"
#include "Network/TransferRate.h"
#include "Network/URLUtilities.h"
#include "Support/FixtureServer.h"
#include "Support/FullDisk.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

class HTTPClientTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        // The base ends in "/api/", so a relative path such as "items" resolves to /api/items,
        // while absolute URLs from server.url() are used as they are.
        client = HTTPClient::clientWithBaseURL(server.baseURL() + "/api/");
    }

    // Runs a data task and waits for its completion on the main queue.
    HTTPResult fetch(const std::function<void(HTTPClient::DataCompletion)>& start) {
        std::optional<HTTPResult> out;
        start([&](const HTTPResult& r) {
            // Every completion in these tests is checked to run on the main thread.
            EXPECT_TRUE(NSThreadIsMainThread());
            out = r;
        });
        // Waits with a limit of 10. On failure an empty HTTPResult is returned, so later
        // assertions fail rather than reading an empty optional.
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }, 10));
        return out.value_or(HTTPResult{});
    }

    HTTPResult get(const std::string& path, const nlohmann::json& params = nullptr) {
        return fetch([&](auto done) { client->GET(path, params, done); });
    }

    FixtureServer server;
    std::shared_ptr<HTTPClient> client;
};

// The headers of `size` bytes, then `piece` bytes every `every` seconds: a
// server that is never silent for long.
FixtureServer::Response drip(std::size_t piece, double every, std::size_t size = 100'000) {
    FixtureServer::Response r = FixtureServer::Response::text(std::string(size, ' '));
    r.chunkSize = piece;
    r.chunkDelay = every;
    return r;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(HTTPClientTest, GetResolvesAgainstBaseAndSendsSortedEncodedQueryAndSettingsHeaders) {
    server.get("/api/items", FixtureServer::Response::json({{"ok", true}}));
    client->requestSettings().HTTPRequestHeaders.setValue("fr;q=1", "Accept-Language");
    // The parameters are given out of order. The expected raw query has them sorted by key, with
    // the space as %20, & as %26, the ü as its two UTF-8 bytes, and / and ? escaped.
    auto result = get("items", {{"zeta", "a b&c"}, {"alpha", 1}, {"mid", "ü/?"}});
    ASSERT_FALSE(result.error) << result.error->localizedDescription();
    EXPECT_EQ(result.response.statusCode, 200);
    EXPECT_EQ(nlohmann::json::parse(result.body), nlohmann::json({{"ok", true}}));
    auto request = server.lastRequest("/api/items");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->rawQuery, "alpha=1&mid=%C3%BC%2F%3F&zeta=a%20b%26c");
    // The server decodes the query back to the original value.
    EXPECT_EQ(request->query["zeta"], "a b&c");
    // The header set on the client's settings reaches the request and is found by a lower-case
    // name.
    EXPECT_EQ(request->headers.valueForKey("accept-language"), "fr;q=1");
}

TEST_F(HTTPClientTest, AnswersOutsideTwoHundredsAreErrorsWithTheirStatus) {
    // 201 and 204 succeed. 301 fails because it carries no Location. 404, 500 and 503 become
    // NSURLErrorBadServerResponse, carrying the status both in userInfo and in the response.
    for (int status : {201, 204, 301, 404, 500, 503}) {
        SCOPED_TRACE(status);
        server.get("/s", FixtureServer::Response::text("x", status));
        auto result = get(server.url("/s"));
        if (status < 300) {
            EXPECT_FALSE(result.error);
        } else if (status == 301) {
            // A redirect without Location is just an unacceptable answer.
            ASSERT_TRUE(result.error);
        } else {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->domain, NSURLErrorDomain);
            EXPECT_EQ(result.error->code, NSURLErrorBadServerResponse);
            EXPECT_EQ(result.error->userInfo[kHTTPStatusCodeErrorKey], status);
            EXPECT_EQ(result.response.statusCode, status);
        }
    }
}

TEST_F(HTTPClientTest, OnlyHttpAndHttpsAreFetchedAndRefusalsArriveLater) {
    // Every scheme other than http and https, and a string with no scheme, is refused before any
    // connection is made.
    for (std::string url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "gopher://h/", "nonsense"}) {
        SCOPED_TRACE(url);
        bool called = false;
        std::optional<NSError> error;
        client->dataTaskWithRequest(client->requestSettings().requestWithMethod("GET", url), [&](const HTTPResult& r) {
            called = true;
            error = r.error;
        });
        // The refusal is delivered asynchronously, like every other completion.
        EXPECT_FALSE(called) << "completion must not run inside the call";
        ASSERT_TRUE(runUntil([&] { return called; }));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->code == NSURLErrorUnsupportedURL || error->code == NSURLErrorBadURL);
    }
    // None of the refused URLs reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HTTPClientTest, RedirectsAreFollowedUpToTenAndNeverToOtherSchemes) {
    // Builds hop0 to hop10, each redirecting with a relative Location to the next; hop11 answers
    // with a body. Starting at hop1 takes 10 redirects and succeeds, while starting at hop0 takes
    // 11 and fails.
    for (int i = 0; i < 11; ++i) {
        FixtureServer::Response r = FixtureServer::Response::withStatus(302);
        r.headers.setValue("/hop" + std::to_string(i + 1), "Location");
        server.get("/hop" + std::to_string(i), r);
    }
    server.get("/hop11", FixtureServer::Response::text("end"));

    auto ten = get(server.url("/hop1"));  // 10 redirects
    ASSERT_FALSE(ten.error);
    EXPECT_EQ(ten.body, "end");
    // The response URL is the final one, after all redirects.
    EXPECT_EQ(ten.response.url, server.url("/hop11"));

    auto eleven = get(server.url("/hop0"));  // 11 redirects
    ASSERT_TRUE(eleven.error);
    EXPECT_EQ(eleven.error->code, NSURLErrorHTTPTooManyRedirects);

    FixtureServer::Response toFile = FixtureServer::Response::withStatus(302);
    toFile.headers.setValue("file:///etc/passwd", "Location");
    server.get("/tofile", toFile);
    auto refused = get(server.url("/tofile"));
    ASSERT_TRUE(refused.error);
    // A redirect to a file URL fails, and no local file's content appears in the body.
    EXPECT_TRUE(refused.body.find("root:") == std::string::npos);
}

TEST_F(HTTPClientTest, HeadFieldsMatchWithoutRegardToCase) {
    FixtureServer::Response r = FixtureServer::Response::text("body");
    // Set under a lower-case name, then looked up in two other casings.
    r.headers.setValue("Wed, 21 Oct 2015 07:28:00 GMT", "last-modified");
    server.get("/file", r);
    auto result = fetch([&](auto done) { client->HEAD(server.url("/file"), nullptr, done); });
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response.allHeaderFields.valueForKey("Last-Modified"), "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(result.response.allHeaderFields.valueForKey("LAST-MODIFIED"), "Wed, 21 Oct 2015 07:28:00 GMT");
    // HEAD gives headers but an empty body, and the server records the HEAD method.
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(server.lastRequest("/file")->method, "HEAD");
}

TEST_F(HTTPClientTest, SilenceLongerThanTheTimeoutFails) {
    FixtureServer::Response slow = FixtureServer::Response::text("late");
    slow.delay = 3;
    server.get("/slow", slow);
    // The server waits 3 seconds before answering, ten times the 0.3-second timeout. The bound of
    // 2.5 seconds shows the request ended on the timeout rather than on the late answer.
    client->requestSettings().timeoutInterval = 0.3;
    const auto started = std::chrono::steady_clock::now();
    auto result = get(server.url("/slow"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, NSURLErrorTimedOut);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.5);

    // A slow answer within the timeout arrives whole.
    slow.delay = 0.2;
    server.get("/slowish", slow);
    client->requestSettings().timeoutInterval = 2;
    auto ok = get(server.url("/slowish"));
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.body, "late");
}

TEST_F(HTTPClientTest, AnAnswerHeldInMemoryMustBeWholeWithinItsTimeOutHoweverItDrips) {
    // A byte every 50 ms: the line is never silent for the time-out.
    server.get("/drip", drip(1, 0.05));
    // 100 000 bytes at one byte per 50 ms would take about 5000 seconds. The 1-second timeout must
    // end the transfer even though bytes never stop arriving.
    client->requestSettings().timeoutInterval = 1;
    const auto started = std::chrono::steady_clock::now();
    auto result = get(server.url("/drip"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, NSURLErrorTimedOut);

    // The blocking API, run on a worker thread, must hit the same bound.
    HTTPResult blocking;
    std::thread worker([&] {
        blocking =
            HTTPClient::sendSynchronousRequest(client->requestSettings().requestWithMethod("GET", server.url("/drip")));
    });
    worker.join();
    ASSERT_TRUE(blocking.error);
    EXPECT_EQ(blocking.error->code, NSURLErrorTimedOut);
    // A bound only a hang reaches.
    EXPECT_LT(secondsSince(started), 20);
}

TEST_F(HTTPClientTest, TruncatedBodiesAndDroppedConnectionsAreErrors) {
    // A body cut off after 100 of its bytes is reported as NSURLErrorNetworkConnectionLost, as is
    // the request to droppingBaseURL().
    FixtureServer::Response cut = FixtureServer::Response::json({{"key", std::string(1000, 'x')}});
    cut.truncateAfter = 100;
    server.get("/cut", cut);
    auto truncated = get(server.url("/cut"));
    ASSERT_TRUE(truncated.error);
    EXPECT_EQ(truncated.error->code, NSURLErrorNetworkConnectionLost);

    auto dropped = get(server.droppingBaseURL() + "/doc");
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->code, NSURLErrorNetworkConnectionLost);
}

TEST_F(HTTPClientTest, ARefusedConnectionIsCannotConnect) {
    const std::string url = server.url("/x");
    // Stopping the server first leaves nothing listening on the port.
    server.stop();
    auto result = get(url);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, NSURLErrorCannotConnectToHost);
}

TEST_F(HTTPClientTest, CancelledTransferReportsCancelled) {
    FixtureServer::Response slow = FixtureServer::Response::text("late");
    slow.delay = 3;
    server.get("/slow", slow);
    std::optional<HTTPResult> out;
    auto task = client->GET(server.url("/slow"), nullptr, [&](const HTTPResult& r) { out = r; });
    // Waiting until the server has seen the request makes the cancel hit a transfer in flight. The
    // completion still runs, with NSURLErrorCancelled.
    ASSERT_TRUE(server.waitForRequests("/slow", 1));
    task->cancel();
    ASSERT_TRUE(runUntil([&] { return out.has_value(); }, 5));
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->code, NSURLErrorCancelled);
}

class HTTPDownloadTest : public HTTPClientTest {
protected:
    struct Outcome {
        std::optional<std::string> path;
        std::optional<NSError> error;
    };
    // The destination callback returns the given path for any response. The helper waits for the
    // completion and returns the file path or error it reports.
    Outcome download(const std::string& path, const std::string& destination, std::uint64_t maximumBodySize = 0,
                     double timeout = kDefaultRequestTimeout) {
        std::optional<Outcome> out;
        HTTPRequest request;
        request.url = server.url(path);
        request.maximumBodySize = maximumBodySize;
        request.timeoutInterval = timeout;
        client->downloadTaskWithRequest(
            request, [destination](const HTTPResponse&) { return destination; },
            [&](const HTTPResponse&, std::optional<std::string> file, std::optional<NSError> error) {
                out = Outcome{file, error};
            });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(Outcome{});
    }
    // Names are sorted so the comparison does not depend on directory order.
    std::vector<std::string> folderEntries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(HTTPDownloadTest, ReplacesTheOldFileWholeOnlyWhenComplete) {
    const std::string folder = sandbox() + "/dl";
    fs::create_directories(folder);
    const std::string target = folder + "/archive.zip";
    writeFile(target, "old contents");

    const std::string body(200000, 'n');
    FixtureServer::Response slowBody = FixtureServer::Response::text(body, 200, "application/zip");
    // 200 000 bytes are sent as four 50 000-byte pieces.
    slowBody.chunkSize = 50000;
    server.get("/new", slowBody);
    auto ok = download("/new", target);
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.path, target);
    EXPECT_EQ(readFile(target), body);

    FixtureServer::Response cut = FixtureServer::Response::text(std::string(5000, 'z'));
    cut.truncateAfter = 1000;
    server.get("/cut", cut);
    server.get("/missing", FixtureServer::Response::text("no", 404));
    // A cut body and a 404 both fail. The earlier file stays byte for byte, and no partial or
    // temporary file is left beside it.
    for (std::string path : {"/cut", "/missing"}) {
        SCOPED_TRACE(path);
        auto failed = download(path, target);
        ASSERT_TRUE(failed.error);
        EXPECT_FALSE(failed.path);
        EXPECT_EQ(readFile(target), body) << "a failed transfer must not touch the old file";
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"archive.zip"}) << "no partial file left";
    }
}

TEST_F(HTTPDownloadTest, AnswersLongerThanTheLimitFailAndLeaveNothing) {
    // A server that floods is cut off at the request's limit, whether it
    // declares its length or sends it in chunks.
    constexpr std::uint64_t kLimit = 100'000;
    const std::string folder = sandbox() + "/dl";
    fs::create_directories(folder);
    const std::string target = folder + "/archive.zip";
    writeFile(target, "old contents");
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t chunkSize;
        bool ok;
    };
    // Plain answers of exactly 100 000 bytes pass and of 100 001 fail, so the limit is inclusive.
    // Chunked, 100 000 bytes in 30 000-byte pieces (four pieces, the last of 10 000) pass, while 1
    // 000 000 bytes fail.
    for (const Case& c :
         {Case{"at the limit", kLimit, 0, true}, Case{"a byte over", kLimit + 1, 0, false},
          Case{"chunked, at the limit", kLimit, 30'000, true}, Case{"chunked, far over", 10 * kLimit, 30'000, false}}) {
        SCOPED_TRACE(c.what);
        FixtureServer::Response answer = FixtureServer::Response::text(std::string(c.size, 'f'));
        answer.chunkSize = c.chunkSize;
        server.get("/flood", answer);
        auto outcome = download("/flood", target, kLimit);
        EXPECT_EQ(!outcome.error, c.ok);
        if (c.ok) {
            EXPECT_EQ(fs::file_size(target), c.size);
            // The target is reset after a success so the failing cases can check that it was left
            // untouched.
            writeFile(target, "old contents");
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(readFile(target), "old contents");
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"archive.zip"}) << "no partial file left";
    }

    // The same limit holds for an answer kept in memory.
    server.get("/big", FixtureServer::Response::text(std::string(1001, 'b')));
    // 1001 bytes fail under a limit of 1000 and pass under a limit of 1001.
    HTTPRequest request;
    request.url = server.url("/big");
    request.maximumBodySize = 1000;
    auto result = fetch([&](auto done) { client->dataTaskWithRequest(request, done); });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, NSURLErrorDataLengthExceedsMaximum);
    request.maximumBodySize = 1001;
    EXPECT_FALSE(fetch([&](auto done) { client->dataTaskWithRequest(request, done); }).error);
}

TEST_F(HTTPDownloadTest, ADownloadGoesOnWhileItKeepsUpTheMinimumRateAndADripFailsAsAStall) {
    // The clock moves a second each time bytes arrive: pieces of 4 KiB stay
    // far above the floor, single bytes far below it.
    const std::string target = sandbox() + "/archive.zip";
    struct Case {
        const char* what;
        FixtureServer::Response answer;
        bool ok;
    };
    // 120 000 bytes in 4096-byte pieces make 30 pieces: 29 full and one of 1216.
    const std::vector<Case> cases = {
        {"a byte every 20 ms", drip(1, 0.02), false},
        {"4 KiB every 20 ms", drip(4096, 0.02, 120'000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.get("/archive", c.answer);
        std::optional<Outcome> out;
        std::int64_t received = 0;
        HTTPRequest request;
        request.url = server.url("/archive");
        // The third callback reports progress. Its first argument is stored, and the loop below
        // waits for it to grow.
        client->downloadTaskWithRequest(
            request, [target](const HTTPResponse&) { return target; },
            [&](const HTTPResponse&, std::optional<std::string> file, std::optional<NSError> error) {
                out = Outcome{file, error};
            },
            [&](std::int64_t bytes, std::int64_t) { received = bytes; });
        double elapsed = 0;
        // Each step waits in real time for new bytes or the end, then moves the test clock one
        // second. The loop stops after twice kMinimumTransferRateWindow fake seconds.
        for (std::int64_t seen = 0; !out && elapsed < 2 * kMinimumTransferRateWindow; elapsed += 1) {
            ASSERT_TRUE(runUntil([&] { return out || received > seen; }));
            seen = received;
            advance(1);
        }
        ASSERT_TRUE(runUntil([&] { return out.has_value(); }));
        EXPECT_EQ(!out->error, c.ok);
        if (c.ok) {
            EXPECT_EQ(fs::file_size(target), c.answer.body.size());
        } else {
            ASSERT_TRUE(out->error);
            EXPECT_EQ(out->error->code, NSURLErrorTimedOut);
            // The stall must be declared once a full rate window has passed and within three fake
            // seconds after it, and the target file must not exist.
            EXPECT_GE(elapsed, kMinimumTransferRateWindow);
            EXPECT_LE(elapsed, kMinimumTransferRateWindow + 3);
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST_F(HTTPDownloadTest, AFullDiskFailsTheDownloadWithTheSystemsErrorAndLeavesNothing) {
    server.get("/archive", FixtureServer::Response::text(std::string(300'000, 'z')));
    const std::string folder = sandbox() + "/dl";
    fs::create_directories(folder);
    // The 300 000-byte answer is three times the 100 000 given to FullDisk. The download must fail
    // with ENOSPC as its underlying error and leave the folder empty.
    FullDisk disk(100'000);
    auto outcome = download("/archive", folder + "/archive.zip");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, NSURLErrorCannotWriteToFile);
    EXPECT_EQ(outcome.error->underlyingPOSIXError(), ENOSPC);
    EXPECT_EQ(outcome.error->localizedDescription(), "Cannot write the download file: No space left on device");
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST_F(HTTPDownloadTest, AnEmptyBodyGivesAnEmptyFile) {
    server.get("/empty", FixtureServer::Response::text(""));
    const std::string target = sandbox() + "/empty.bin";
    // An empty body still produces the file, with size 0.
    auto ok = download("/empty", target);
    ASSERT_FALSE(ok.error);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(HTTPClientTest, SynchronousRequestsRunOnWorkerThreadsAndHonourRange) {
    server.get("/data", FixtureServer::Response::text("0123456789"));
    server.get("/gone", FixtureServer::Response::text("no", 404));
    HTTPResult whole, range, head, missing;
    // All four blocking requests run on one worker thread, reusing one request whose header,
    // method and URL change between calls.
    std::thread worker([&] {
        HTTPRequest r;
        r.url = server.url("/data");
        whole = HTTPClient::sendSynchronousRequest(r);
        // The range bytes=2-5 is inclusive at both ends, so the answer is "2345", four bytes, with
        // status 206.
        r.headers.setValue("bytes=2-5", "Range");
        range = HTTPClient::sendSynchronousRequest(r);
        r.method = "HEAD";
        r.headers.clear();
        head = HTTPClient::sendSynchronousRequest(r);
        r.method = "GET";
        r.url = server.url("/gone");
        missing = HTTPClient::sendSynchronousRequest(r);
    });
    worker.join();
    EXPECT_EQ(whole.body, "0123456789");
    EXPECT_EQ(range.response.statusCode, 206);
    EXPECT_EQ(range.body, "2345");
    EXPECT_EQ(head.response.allHeaderFields.valueForKey("content-length"), "10");
    EXPECT_TRUE(head.body.empty());
    // In the asynchronous calls 404 is an error; a blocking request reports it only through the
    // status code.
    EXPECT_FALSE(missing.error) << "the caller reads the status of a blocking request";
    EXPECT_EQ(missing.response.statusCode, 404);

    HTTPRequest bad;
    bad.url = "file:///etc/passwd";
    // Called from the test thread, the non-http URL fails with an error and no body.
    auto refused = HTTPClient::sendSynchronousRequest(bad);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.body.empty());
}

TEST(URLUtilities, ParsesResolvesAndEncodes) {
    // The scheme matches regardless of case. An http URL with no host, any other scheme, a
    // relative path and the empty string are refused.
    EXPECT_TRUE(URLIsHTTP("http://a.b/c"));
    EXPECT_TRUE(URLIsHTTP("HTTPS://a.b"));
    for (const char* bad : {"javascript:alert(1)", "file:///etc", "http://", "ftp://x/", "", "/relative", "data:,x"}) {
        EXPECT_FALSE(URLIsHTTP(bad)) << bad;
    }
    // A relative reference is joined to the base's folder; an absolute one replaces the base.
    EXPECT_EQ(URLResolve("x/y", "http://h/base/"), "http://h/base/x/y");
    EXPECT_EQ(URLResolve("http://other/z", "http://h/base/"), "http://other/z");
    // Keys come out sorted. An array repeats its key with the encoded "[]" suffix, and an empty
    // string and null both give an empty value.
    EXPECT_EQ(URLQueryString({{"b", 2}, {"a", ""}, {"c", {1, 2}}, {"d", nullptr}}), "a=&b=2&c%5B%5D=1&c%5B%5D=2&d=");
    EXPECT_EQ(URLSafeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(URLSafeFileName("..\\x.zip"), "x.zip");
    EXPECT_EQ(URLSafeFileName(".."), "");

    HTTPResponse response;
    response.url = "http://h/files/a.zip?x=1";
    // The name comes from the URL path with the query removed. A Content-Disposition filename
    // takes precedence and is cut to its last component. When both yield nothing, the name is
    // "Unknown".
    EXPECT_EQ(response.suggestedFilename(), "a.zip");
    response.allHeaderFields.setValue("attachment; filename=\"../../../evil.sh\"", "content-disposition");
    EXPECT_EQ(response.suggestedFilename(), "evil.sh");
    response.allHeaderFields.setValue("attachment; filename=\"..\"", "Content-Disposition");
    response.url = "http://h/";
    EXPECT_EQ(response.suggestedFilename(), "Unknown");
}

TEST(HTTPHeadersTest, NamesMatchWithoutRegardToCaseAndRepeatsCombine) {
    HTTPHeaders h;
    h.setValue("a", "X-Thing");
    // addValue joins both values with ", " under one entry, whatever the case of the name;
    // setValue then replaces them.
    h.addValue("b", "x-thing");
    EXPECT_EQ(h.valueForKey("X-THING"), "a, b");
    EXPECT_EQ(h.size(), 1u);
    h.setValue("c", "x-THING");
    EXPECT_EQ(h.valueForKey("x-thing"), "c");
    h.remove("X-Thing");
    EXPECT_FALSE(h.contains("x-thing"));
}

// ---- Pinning ---------------------------------------------------------------------

struct TestCertificate {
    std::string certPath, keyPath, der;
};

TestCertificate makeCertificate(const std::string& folder, const std::string& name) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Version value 2 means X.509 v3, which the subjectAltName extension below needs.
    X509_set_version(cert, 2);
    // The serial comes from a hash of the name, masked to 31 bits so it fits a positive long.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::hash<std::string>{}(name)&0x7fffffff));
    // Valid from an hour ago for a year, so a small clock difference does not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, and it is signed with its own key, so no CA vouches for it.
    X509_set_issuer_name(cert, subject);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());

    TestCertificate out{folder + "/" + name + ".pem", folder + "/" + name + ".key", {}};
    FILE* f = std::fopen(out.certPath.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(out.keyPath.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    out.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

class PinningTest : public PlovixTest {
protected:
    // Two independent certificates: only "server" is loaded by the TLS server, and "other" serves
    // as a non-matching pin.
    void SetUp() override {
        PlovixTest::SetUp();
        serverCert = makeCertificate(sandbox(), "server");
        otherCert = makeCertificate(sandbox(), "other");
        tls = std::make_unique<httplib::SSLServer>(serverCert.certPath.c_str(), serverCert.keyPath.c_str());
        tls->Get("/doc",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        // The loop after the thread starts polls until the server runs, so the first fetch is not
        // refused.
        port = tls->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { tls->listen_after_bind(); });
        while (!tls->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        tls->stop();
        thread.join();
        PlovixTest::TearDown();
    }
    HTTPResult fetchWith(const HTTPSecurityPolicy& policy) {
        // A fresh client per call, so each fetch uses only the policy passed in.
        auto client = HTTPClient::clientWithBaseURL("");
        client->setSecurityPolicy(policy);
        std::optional<HTTPResult> out;
        client->GET("https://127.0.0.1:" + std::to_string(port) + "/doc", nullptr,
                    [&](const HTTPResult& r) { out = r; });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(HTTPResult{});
    }

    TestCertificate serverCert, otherCert;
    std::unique_ptr<httplib::SSLServer> tls;
    std::thread thread;
    int port = 0;
};

TEST_F(PinningTest, TheLeafMustEqualAPinnedCertificate) {
    HTTPSecurityPolicy pinned;
    pinned.setPinningMode(SSLPinningMode::Certificate);
    // The order of pins does not matter: the server's certificate is second in the list.
    pinned.setPinnedCertificates({otherCert.der, serverCert.der});
    auto ok = fetchWith(pinned);
    ASSERT_FALSE(ok.error) << ok.error->localizedDescription();
    EXPECT_EQ(ok.body, "{}");

    // Pinning only the other certificate refuses the connection, and no body is delivered.
    pinned.setPinnedCertificates({otherCert.der});
    auto refused = fetchWith(pinned);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.body.empty());

    // With nothing pinned the ordinary CA check applies, which a self-signed
    // certificate fails.
    HTTPSecurityPolicy none;
    none.setPinningMode(SSLPinningMode::Certificate);
    auto unpinned = fetchWith(none);
    ASSERT_TRUE(unpinned.error);
    EXPECT_EQ(unpinned.error->code, NSURLErrorServerCertificateUntrusted);
}

TEST_F(PinningTest, BundleCertificatesAreReadAsDER) {
    const std::string bundle = sandbox() + "/Bundle";
    fs::create_directories(bundle + "/Certificates");
    // The folder holds one DER .cer, one PEM .pem and one text file. The text file is ignored, the
    // PEM file yields the DER bytes of otherCert, and that certificate comes first in the result.
    writeFile(bundle + "/Certificates/server.cer", serverCert.der);
    fs::copy_file(otherCert.certPath, bundle + "/Certificates/other.pem");
    writeFile(bundle + "/Certificates/readme.txt", "not a certificate");
    NSBundle::setMainBundlePath(bundle);
    auto policy = HTTPSecurityPolicy::policyWithPinningMode(SSLPinningMode::Certificate);
    // The bundle path is cleared before fetching and the fetch still succeeds, so the certificates
    // were read when the policy was built.
    NSBundle::setMainBundlePath("");
    ASSERT_EQ(policy.pinnedCertificates().size(), 2u);
    EXPECT_EQ(policy.pinnedCertificates()[0], otherCert.der);
    EXPECT_EQ(policy.pinnedCertificates()[1], serverCert.der);
    EXPECT_FALSE(fetchWith(policy).error);
}

}  // namespace

TEST_F(HTTPClientTest, PlaceholderHostsFailAtOnceAsOfflineAndAreNeverLookedUp) {
    struct Case {
        const char* url;
        bool placeholder;
    } cases[] = {
        {"http://catalogue.plovix.invalid/a", true},
        {"https://X.Example.INVALID./b", true},
        {"http://invalid/c", true},
        {"http://invalid.example.com/", false},
        {"http://notinvalid/", false},
        {"http://example.com/d.invalid", false},
        {"no address", false},
    };
    // A host is a placeholder when it is "invalid" or ends in an "invalid" label, ignoring case
    // and a trailing dot. "invalid" as a leading label, inside another word or in the path does
    // not count, nor does text that is no URL.
    for (const auto& c : cases) EXPECT_EQ(URLHostIsPlaceholder(c.url), c.placeholder) << c.url;

    std::mutex mutex;
    std::vector<std::string> lookedUp;
    // The observer records each URL handed to host lookup, possibly from another thread, hence the
    // mutex.
    detail::setLookupObserver([&](const std::string& url) {
        std::lock_guard lock(mutex);
        lookedUp.push_back(url);
    });
    auto lookUps = [&] {
        std::lock_guard lock(mutex);
        return lookedUp;
    };
    // The server's own host is looked up: the observer sees what curl resolves.
    server.get("/api/ok", FixtureServer::Response::json({{"ok", true}}));
    // A real request first proves the observer is called, so the final check cannot pass on an
    // empty list.
    ASSERT_FALSE(get("ok").error);
    ASSERT_FALSE(lookUps().empty());

    auto isOffline = [](const std::optional<NSError>& error) {
        return error && error->domain == NSURLErrorDomain && error->code == NSURLErrorNotConnectedToInternet;
    };
    for (const auto& c : cases) {
        if (!c.placeholder) continue;
        // The answer is queued before the call returns: nothing waits for a resolver.
        std::optional<HTTPResult> data, head;
        std::optional<NSError> downloadError;
        client->GET(c.url, nullptr, [&](const HTTPResult& r) { data = r; });
        client->HEAD(c.url, nullptr, [&](const HTTPResult& r) { head = r; });
        client->downloadTaskWithRequest(
            client->requestSettings().requestWithMethod("GET", c.url),
            [&](const HTTPResponse&) { return sandbox() + "/f"; },
            [&](const HTTPResponse&, std::optional<std::string>, std::optional<NSError> e) { downloadError = e; });
        // One drain of the main queue suffices, because each answer was queued before its call
        // returned.
        drainMainQueue();
        ASSERT_TRUE(data && head && downloadError) << c.url;
        EXPECT_TRUE(isOffline(data->error)) << c.url;
        EXPECT_TRUE(isOffline(head->error)) << c.url;
        EXPECT_TRUE(isOffline(downloadError)) << c.url;
        HTTPRequest request;
        request.url = c.url;
        // The blocking API gives the same offline error.
        EXPECT_TRUE(isOffline(HTTPClient::sendSynchronousRequest(request).error)) << c.url;
    }

    // A redirect to a placeholder host stops where the look-up would start.
    FixtureServer::Response away = FixtureServer::Response::withStatus(302);
    away.headers.setValue("http://elsewhere.invalid/page", "Location");
    server.get("/api/away", away);
    // The redirect target is a placeholder host, so following it fails as offline.
    EXPECT_TRUE(isOffline(get("away").error));
    // No placeholder URL ever reached the lookup, whether given directly or by redirect.
    for (const auto& url : lookUps()) EXPECT_FALSE(URLHostIsPlaceholder(url)) << url;
}

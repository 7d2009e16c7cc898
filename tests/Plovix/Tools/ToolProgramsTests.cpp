// The two development programs as child processes: catalogue_gen writes what
// the in-process generator makes; fixture_server announces its address, serves
// and stops on SIGINT and SIGTERM.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "Network/HTTPClient.h"
#include "Support/CatalogueFixtures.h"
#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"

using nlohmann::json;
using namespace fixtures;

namespace {

// Standard output readable through output(); standard error discarded.
ChildProcess spawnTool(const std::string& name, const std::vector<std::string>& args) {
    // Standard output is piped so readLine can poll its descriptor for the announced line;
    // standard error is discarded so it never mixes into what the tests read.
    ChildProcess::Options options;
    options.out = ChildProcess::Stream::Pipe;
    options.err = ChildProcess::Stream::Discard;
    return ChildProcess(toolProgram(name), args, options);
}

// One line of the child's output, waiting at most `seconds`.
std::string readLine(const ChildProcess& child, double seconds) {
    std::string line;
    // Reads one byte per call so nothing past the newline leaves the pipe, and polls in 50 ms
    // slices so the deadline is checked between waits; the result has no newline and may be
    // partial or empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.output(), POLLIN, 0};
        // A poll that times out (0) or fails (-1) just loops back to the deadline check.
        if (::poll(&p, 1, 50) <= 0) continue;
        char c = 0;
        // A read returning 0 means the child closed its output; whatever was gathered is returned.
        if (::read(child.output(), &c, 1) != 1) break;
        if (c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace

class ToolProgramsTest : public PlovixTest {
protected:
    void SetUp() override {
        // Both programs must already be built; a missing one fails here with its path printed
        // rather than as a failed spawn later.
        PlovixTest::SetUp();
        for (const char* tool : {"catalogue_gen", "fixture_server"})
            ASSERT_TRUE(std::filesystem::exists(toolProgram(tool))) << toolProgram(tool);
    }
};

TEST_F(ToolProgramsTest, CatalogueGenWritesTheGeneratorsFilesAndArchive) {
    const std::string out = sandbox() + "/cat", zip = sandbox() + "/z/data_en.zip";
    // The same counts and seed go to the in-process generator below, so equal results show the
    // program adds nothing of its own for a given seed.
    ChildProcess child = spawnTool("catalogue_gen", {"--movies", "120", "--shows", "12", "--artists", "9", "--genres",
                                                     "7", "--seed", "5", "--out", out, "--zip", zip});
    EXPECT_EQ(child.wait(30), 0);

    CatalogueOptions options;
    options.movies = 120;
    options.shows = 12;
    options.artists = 9;
    options.genres = 7;
    options.seed = 5;
    const auto expected = generateCatalogue(options);
    // The expected value maps file names to JSON documents, the same keys the archive entries are
    // checked against.
    EXPECT_EQ(loadCatalogue(out), expected);
    auto entries = readZip(zip);
    ASSERT_TRUE(entries);
    // The archive must hold exactly six entries, and each entry's JSON must equal the generated
    // document of the same name.
    ASSERT_EQ(entries->size(), 6u);
    for (const auto& e : *entries) EXPECT_EQ(json::parse(e.data), expected.at(e.name)) << e.name;

    // Wrong use: a clear refusal, nothing written.
    const std::vector<std::vector<std::string>> wrong = {
        {"--movies", "-3", "--out", sandbox() + "/w"},
        {"--movies", "many", "--out", sandbox() + "/w"},
        {"--bogus", "1", "--out", sandbox() + "/w"},
        {"--movies"},
        {},
    };
    // Each wrong invocation must end with status 2; the failure message names the first argument,
    // or "(no options)" for the empty list.
    for (const auto& args : wrong) {
        ChildProcess bad = spawnTool("catalogue_gen", args);
        EXPECT_EQ(bad.wait(30), 2) << (args.empty() ? "(no options)" : args[0]);
    }
    // No run created the output folder, so the options are refused before anything is written.
    EXPECT_FALSE(std::filesystem::exists(sandbox() + "/w"));
}

TEST_F(ToolProgramsTest, FixtureServerAnnouncesItselfServesAndStopsOnSignals) {
    CatalogueOptions options;
    options.movies = 30;
    const auto documents = generateCatalogue(options);
    ASSERT_TRUE(writeCatalogueFiles(documents, sandbox() + "/root"));
    std::vector<std::int64_t> artists;
    // Keeps the first three artist ids from music_lite.json for the per-artist requests below.
    for (const auto& artist : documents.at("music_lite.json")) {
        artists.push_back(artist["id"].get<std::int64_t>());
        if (artists.size() == 3) break;
    }

    // The whole start, serve and stop cycle runs once per signal with a fresh child; SCOPED_TRACE
    // tags any failure with the signal number.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Port 0 lets the server take any free port; the test learns it from the announced line.
        ChildProcess child = spawnTool("fixture_server", {"--port", "0", "--root", sandbox() + "/root"});
        ASSERT_TRUE(child.started());
        const std::string line = readLine(child, 20);
        const auto at = line.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << line;
        const int port = std::stoi(line.substr(at + 17));
        ASSERT_GT(port, 0);

        httplib::Client client("127.0.0.1", port);
        auto init = client.Get("/plovix/init_pv3.json");
        ASSERT_TRUE(init);
        // The init document's srv field must carry the port actually taken, so the server writes
        // its own address into what it serves.
        EXPECT_EQ(json::parse(init->body)["srv"], "http://127.0.0.1:" + std::to_string(port));
        auto head = client.Head("/data/data_en.zip");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_FALSE(head->get_header_value("Last-Modified").empty());
        // A folder's catalogue shows its pictures and plays its music videos
        // from the server, at the port it took.
        const std::string own = "http://127.0.0.1:" + std::to_string(port) + "/";
        int videos = 0;
        for (const auto& artist : artists)
            for (int type = 1; type <= 3; ++type) {
                auto answer = client.Get("/api/serials/get_artist_data/?id=" + std::to_string(artist) +
                                         "&type=" + std::to_string(type));
                ASSERT_TRUE(answer);
                ASSERT_EQ(answer->status, 200);
                const auto group = json::parse(answer->body);
                for (const auto& video : group["videos"]) {
                    ++videos;
                    EXPECT_EQ(video["link"].get<std::string>().rfind(own + "video_ext.php?", 0), 0u) << video;
                    EXPECT_EQ(video["pic"].get<std::string>().rfind(own + "thumbs/", 0), 0u) << video;
                }
            }
        // Without this the loop could pass with no videos checked at all.
        EXPECT_GT(videos, 0);
        // The client's connection is closed before the signal, so the server stops with no client
        // of this test attached.
        client.stop();

        child.signal(sig);
        // Status 0 within 20 s: the signal gives an orderly exit rather than a kill.
        EXPECT_EQ(child.wait(20), 0);
    }

    ChildProcess missing = spawnTool("fixture_server", {"--port", "0", "--root", sandbox() + "/nowhere"});
    // A missing root is refused with status 1.
    EXPECT_EQ(missing.wait(20), 1);
}

TEST_F(ToolProgramsTest, FixtureServerDripsAndPacksPagesWhereAskedAndStillStopsAtOnce) {
    ASSERT_TRUE(writeCatalogueFiles(generateCatalogue({}), sandbox() + "/root"));
    ChildProcess child = spawnTool(
        "fixture_server", {"--port", "0", "--root", sandbox() + "/root", "--drip", "/plovix/alerts", "--gzip-pages"});
    ASSERT_TRUE(child.started());
    const std::string line = readLine(child, 20);
    const auto at = line.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string root = line.substr(at, line.find('/', at + 7) - at);

    HTTPRequest request;
    // One second is enough for the init document, but not for the dripped alerts body.
    request.timeoutInterval = 1;
    request.url = root + "/plovix/init_pv3.json";
    EXPECT_FALSE(HTTPClient::sendSynchronousRequest(request).error);
    request.url = root + "/plovix/alerts_pv3.json";
    const auto dripped = HTTPClient::sendSynchronousRequest(request);
    ASSERT_TRUE(dripped.error);
    // The request times out, yet the headers had arrived with the full Content-Length, so the
    // server sends headers first and trickles the body.
    EXPECT_EQ(dripped.error->code, NSURLErrorTimedOut);
    EXPECT_EQ(dripped.response.allHeaderFields.valueForKey("Content-Length"), "100000");

    request.url = root + "/api/plovix/faq/";
    const auto page = HTTPClient::sendSynchronousRequest(request);
    ASSERT_FALSE(page.error);
    EXPECT_EQ(page.response.allHeaderFields.valueForKey("Content-Encoding"), "gzip");
    // The body still begins with the gzip header bytes, so the client hands the page over without
    // inflating it.
    EXPECT_EQ(page.body.rfind("\x1f\x8b", 0), 0u);

    // A drip under way holds no stop up.
    std::thread open([&] {
        // The copy keeps the current URL and lengthens only the timeout, so the request is still
        // open when the signal comes; the 200 ms sleep lets it connect first.
        HTTPRequest held = request;
        held.timeoutInterval = 60;
        HTTPClient::sendSynchronousRequest(held);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(20), 0);
    // Joined only after the server has exited, which ends the open request.
    open.join();
}

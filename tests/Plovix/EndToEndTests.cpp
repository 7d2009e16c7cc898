// The real program in a fresh sandbox against a fixture catalogue server:
// seeds the store, fetches the settings and alerts, runs the activation again
// on SIGUSR1 and stops cleanly on SIGTERM with the store intact.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

namespace fs = std::filesystem;

namespace {
// Standard output and error both into `output`.
ChildProcess spawnProgram(const std::vector<std::string>& args, const std::string& output) {
    // Standard output and error go into one file, so every failing assertion can print the
    // program's whole log with readFile(output).
    ChildProcess::Options options;
    options.outputFile = output;
    return ChildProcess(programUnderTest(), args, options);
}

// Answers the first entry under root with that file name, at any depth; a missing root, or one
// that cannot be opened, gives nullopt rather than an exception.
std::optional<fs::path> findFile(const fs::path& root, const std::string& name) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return std::nullopt;
    for (auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.path().filename() == name) return e.path();
    return std::nullopt;
}

// Every user-defaults file of the sandbox, concatenated.
std::string preferences(const fs::path& root) {
    // Only .plist files whose parent directory is named Preferences count; the result is just
    // searched for key names, so the order of files does not matter.
    std::string all;
    std::error_code ec;
    if (!fs::exists(root, ec)) return all;
    for (auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.path().parent_path().filename() == "Preferences" && e.path().extension() == ".plist")
            all += readFile(e.path());
    return all;
}

// Polls every 20 ms; the condition is tried at least once even with a zero timeout, and false
// means the deadline passed with the condition still false.
bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Answers the first column of the first row as text; a failed prepare, no row or a NULL value all
// give "", and sqlite3_finalize takes a null statement as a harmless no-op.
std::string query(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return out;
}
}  // namespace

class EndToEndTest : public PlovixTest {};

// The init document's srv names this same server, so every request the program makes comes back to
// the fixture.
TEST_F(EndToEndTest, TheProgramRunsLaunchAndActivationAgainstTheServer) {
    FixtureServer server;
    server.get("/plovix/init_pv3.json", FixtureServer::Response::json({{"srv", server.baseURL()}, {"version", "1.0"}}));
    server.get("/plovix/alerts_pv3.json",
               FixtureServer::Response::json(nlohmann::json::array(
                   {{{"id", 1}, {"link", "http://example.com/1"}, {"text", "Hello from the server"}}})));
    fs::path root = sandbox() + "/program";
    std::string output = sandbox() + "/program.log";

    // The sandbox directory keeps everything the program writes under root, where the checks below
    // look for it.
    auto child = spawnProgram({"--sandbox", root.string(), "--server", server.baseURL(), "--device", "ipad"}, output);
    ASSERT_TRUE(child.started());
    // The settings document is awaited first, then the alerts, then both keys in the user
    // defaults; each wait prints the log when it times out.
    ASSERT_TRUE(server.waitForRequests("/plovix/init_pv3.json", 1, 20)) << readFile(output);
    ASSERT_TRUE(server.waitForRequests("/plovix/alerts_pv3.json", 1, 20)) << readFile(output);
    ASSERT_TRUE(waitFor([&] {
        auto p = preferences(root);
        return p.find("kSettingsStorageUpdatedKey") != std::string::npos &&
               p.find("kNotificationsStorageKey") != std::string::npos;
    })) << readFile(output);
    // The store must already be on disk once the launch has saved its settings and alerts.
    auto store = findFile(root, "Plovix3.sqlite");
    ASSERT_TRUE(store);

    // A return to the foreground fetches the settings again.
    child.signal(SIGUSR1);
    // A second request for the settings proves SIGUSR1 ran the activation again.
    EXPECT_TRUE(server.waitForRequests("/plovix/init_pv3.json", 2, 20)) << readFile(output);

    // A clean stop means exit status 0 within 30 seconds.
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(30), 0) << readFile(output);

    sqlite3* db = nullptr;
    // The store is opened read-only after the program has exited, so the check itself changes
    // nothing.
    ASSERT_EQ(sqlite3_open_v2(store->c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    // The seed catalogue is in the store.
    EXPECT_NE(query(db, "SELECT count(*) FROM ArtworkEntity"), "0");
    // count(*) comes back as text, so "0" means an empty table.
    EXPECT_NE(query(db, "SELECT count(*) FROM CategoryEntity"), "0");
    sqlite3_close(db);
    auto log = readFile(output);
    // That phrase must never appear in the program's output.
    EXPECT_EQ(log.find("This is where we save"), std::string::npos) << log;
}

TEST_F(EndToEndTest, TheProgramStopsAtOnceWhileAnswersDrip) {
    // The headers of a long answer, then a byte every 50 ms: never silent for long.
    auto drip = FixtureServer::Response::text(std::string(100'000, ' '), 200, "application/json");
    // One byte every 0.05 s would take 100,000 * 0.05 = 5,000 s to send the whole body, so each
    // transfer is still running when SIGTERM arrives.
    drip.chunkSize = 1;
    drip.chunkDelay = 0.05;
    struct Case {
        const char* what;
        std::vector<std::string> dripping;
    };
    const std::vector<Case> cases = {
        {"the settings document", {"/plovix/init_pv3.json"}},
        {"the alerts document and the banner", {"/plovix/alerts_pv3.json", "/ads/admob/banner"}},
    };
    // Each case gets its own server; the sandbox paths are the same for both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureServer server;
        // The settings carry the iphone_network and admob_320_id keys, and the second case then
        // waits for a request to /ads/admob/banner.
        server.get("/plovix/init_pv3.json", FixtureServer::Response::json({{"srv", server.baseURL()},
                                                                           {"version", "1.0"},
                                                                           {"iphone_network", "admob"},
                                                                           {"admob_320_id", "unit-1"}}));
        for (const auto& path : c.dripping) server.get(path, drip);
        const std::string output = sandbox() + "/program.log";
        auto child = spawnProgram(
            {"--sandbox", sandbox() + "/program", "--server", server.baseURL(), "--device", "iphone", "--headless"},
            output);
        ASSERT_TRUE(child.started());
        // SIGTERM is sent only after every dripping path has been requested, so the stop lands
        // mid-transfer.
        for (const auto& path : c.dripping) ASSERT_TRUE(server.waitForRequests(path, 1, 60)) << readFile(output);
        child.signal(SIGTERM);
        // A bound only a hang reaches: the stop ends the transfers under way.
        EXPECT_EQ(child.wait(20), 0) << readFile(output);
    }
}

// With PLOVIX_SERVER empty and no --server, the program runs for two seconds and exits with 0,
// having created the store but never storing fetched settings.
TEST_F(EndToEndTest, OfflineByDefaultItStillLaunchesAndStops) {
    fs::path root = sandbox() + "/offline";
    std::string output = sandbox() + "/offline.log";
    setenv("PLOVIX_SERVER", "", 1);
    auto child = spawnProgram({"--sandbox", root.string(), "--run-for", "2"}, output);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(30), 0) << readFile(output);
    EXPECT_TRUE(findFile(root, "Plovix3.sqlite")) << readFile(output);
    EXPECT_EQ(preferences(root).find("kSettingsStorageUpdatedKey"), std::string::npos);
}

TEST_F(EndToEndTest, BadDeviceOrServerOptionsAreRefused) {
    // Each set of options must make the program exit with status 2; args[0] in the message tells
    // which case failed.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--device", "watch"}, std::vector<std::string>{"--orientation", "sideways"},
          std::vector<std::string>{"--server", "ftp://example.com"}, std::vector<std::string>{"--server"},
          std::vector<std::string>{"--device", "iphone", "--orientation", "landscape"}}) {
        auto child = spawnProgram(args, sandbox() + "/bad.log");
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 2) << args[0];
    }
}

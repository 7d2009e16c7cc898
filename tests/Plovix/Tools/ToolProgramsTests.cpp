// The two development programs as child processes: catalogue_gen writes what
// the in-process generator makes; fixture_server announces its address, serves
// and stops on SIGINT and SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "Support/CatalogueFixtures.h"
#include "Support/PlovixTest.h"

extern char** environ;

using nlohmann::json;
using namespace fixtures;

namespace {

std::string toolPath(const std::string& name) { return std::string(PLOVIX_BINARY_DIR) + "/tools/" + name; }

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's standard output
};

Child spawnTool(const std::string& name, std::vector<std::string> args) {
    std::string path = toolPath(name);
    std::vector<char*> argv{path.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    Child child;
    if (::pipe(fds) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

// One line of the child's output, waiting at most `seconds`.
std::string readLine(const Child& child, double seconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.out, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char c = 0;
        if (::read(child.out, &c, 1) != 1) break;
        if (c == '\n') break;
        line += c;
    }
    return line;
}

// Exit code, or -signal; kills the child after `seconds`.
int waitExit(Child& child, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            status = -1000;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (child.out >= 0) ::close(child.out);
    child.out = -1;
    if (status == -1000) return status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

class ToolProgramsTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        for (const char* tool : {"catalogue_gen", "fixture_server"})
            ASSERT_TRUE(std::filesystem::exists(toolPath(tool))) << toolPath(tool);
    }
};

TEST_F(ToolProgramsTest, CatalogueGenWritesTheGeneratorsFilesAndArchive) {
    const std::string out = sandbox() + "/cat", zip = sandbox() + "/z/data_en.zip";
    Child child = spawnTool("catalogue_gen", {"--movies", "120", "--shows", "12", "--artists", "9", "--genres", "7",
                                              "--seed", "5", "--out", out, "--zip", zip});
    EXPECT_EQ(waitExit(child, 30), 0);

    CatalogueOptions options;
    options.movies = 120;
    options.shows = 12;
    options.artists = 9;
    options.genres = 7;
    options.seed = 5;
    const auto expected = generateCatalogue(options);
    EXPECT_EQ(loadCatalogue(out), expected);
    auto entries = readZip(zip);
    ASSERT_TRUE(entries);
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
    for (const auto& args : wrong) {
        Child bad = spawnTool("catalogue_gen", args);
        EXPECT_EQ(waitExit(bad, 30), 2) << (args.empty() ? "(no options)" : args[0]);
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox() + "/w"));
}

TEST_F(ToolProgramsTest, FixtureServerAnnouncesItselfServesAndStopsOnSignals) {
    CatalogueOptions options;
    options.movies = 30;
    ASSERT_TRUE(writeCatalogueFiles(generateCatalogue(options), sandbox() + "/root"));

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Child child = spawnTool("fixture_server", {"--port", "0", "--root", sandbox() + "/root"});
        ASSERT_GT(child.pid, 0);
        const std::string line = readLine(child, 20);
        const auto at = line.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << line;
        const int port = std::stoi(line.substr(at + 17));
        ASSERT_GT(port, 0);

        httplib::Client client("127.0.0.1", port);
        auto init = client.Get("/plovix/init_pv3.json");
        ASSERT_TRUE(init);
        EXPECT_EQ(json::parse(init->body)["srv"], "http://127.0.0.1:" + std::to_string(port));
        auto head = client.Head("/data/data_en.zip");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_FALSE(head->get_header_value("Last-Modified").empty());
        client.stop();

        kill(child.pid, sig);
        EXPECT_EQ(waitExit(child, 20), 0);
    }

    Child missing = spawnTool("fixture_server", {"--port", "0", "--root", sandbox() + "/nowhere"});
    EXPECT_EQ(waitExit(missing, 20), 1);
}

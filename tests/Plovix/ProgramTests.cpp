// The program as a child process: options, exit codes, clean stop on signals.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

namespace {

// Starts the program with stdout and stderr discarded, so these tests judge it by its exit code
// alone; the log test below builds its own options to capture output.
ChildProcess spawnProgram(const std::vector<std::string>& args) {
    ChildProcess::Options options;
    options.out = options.err = ChildProcess::Stream::Discard;
    return ChildProcess(programUnderTest(), args, options);
}

}  // namespace

class ProgramTest : public PlovixTest {};

// Option errors end with exit code 2: an unknown option, --run-for with no value, with a
// non-number, or with a negative number. --help and a short timed run in a sandbox end with 0.
TEST_F(ProgramTest, OptionsAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--help"}, 0},          {{"--bogus"}, 2},
        {{"--run-for"}, 2},       {{"--run-for", "soon"}, 2},
        {{"--run-for", "-1"}, 2}, {{"--sandbox", sandbox() + "/dev", "--run-for", "0.1"}, 0},
    };
    for (auto& c : cases) {
        auto child = spawnProgram(c.args);
        ASSERT_TRUE(child.started());
        // A bound only a hang reaches: a first launch under a loaded machine takes tens of seconds.
        EXPECT_EQ(child.wait(90), c.exitCode) << c.args[0];
    }
}

TEST_F(ProgramTest, StopsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        // Removing the folder first makes the poll below wait for this launch. Left over from the
        // SIGINT round, dev/tmp would already exist and the signal could arrive before the
        // handlers are in place.
        std::filesystem::remove_all(sandbox() + "/dev");
        auto child = spawnProgram({"--sandbox", sandbox() + "/dev"});
        ASSERT_TRUE(child.started());
        // The sandbox folders are laid out after the handlers are installed.
        std::string ready = sandbox() + "/dev/tmp";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 10 ms for at most 20 s. Past the deadline the signal is still sent, and the
        // exit-code check reports what happened.
        while (access(ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        child.signal(sig);
        EXPECT_EQ(child.wait(20), 0) << "signal " << sig;
    }
}

TEST_F(ProgramTest, SaysOnceThatItRunsOfflineWithoutACatalogueServer) {
    const std::string line = "No catalogue server is set (--server URL or $PLOVIX_SERVER): running offline";
    auto countIn = [&](const std::string& log) {
        std::size_t n = 0;
        // Each search restarts one character past the previous hit, so every occurrence is
        // counted.
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    struct Case {
        std::vector<std::string> args;
        std::size_t times;
    } cases[] = {
        {{}, 1},
        {{"--server", "http://127.0.0.1:9"}, 0},
    };
    // With no server option the notice must appear exactly once; with --server it must not appear
    // at all. Each case's arguments are appended after the fixed sandbox, headless and run-for
    // ones.
    for (auto& c : cases) {
        const std::string output = sandbox() + "/program.log";
        ChildProcess::Options options;
        options.outputFile = output;
        options.withoutDisplay = true;
        std::vector<std::string> args = {"--sandbox", sandbox() + "/dev", "--headless", "--run-for", "0.5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess child(programUnderTest(), args, options);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(30), 0);
        EXPECT_EQ(countIn(readFile(output)), c.times) << readFile(output);
    }
}

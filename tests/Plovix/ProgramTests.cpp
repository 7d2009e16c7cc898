// The program as a child process: options, exit codes, clean stop on signals.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Support/PlovixTest.h"

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
};

Child spawnProgram(std::vector<std::string> args) {
    const char* program = std::getenv("PLOVIX_PROGRAM");
    std::vector<char*> argv;
    std::string path = program ? program : "plovix";
    argv.push_back(path.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    if (posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Exit code, or -signal when killed; waits at most `seconds`.
int waitExit(const Child& child, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

class ProgramTest : public PlovixTest {};

TEST_F(ProgramTest, OptionsAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--run-for"}, 2},
        {{"--run-for", "soon"}, 2},
        {{"--run-for", "-1"}, 2},
        {{"--sandbox", sandbox() + "/dev", "--run-for", "0.1"}, 0},
    };
    for (auto& c : cases) {
        auto child = spawnProgram(c.args);
        ASSERT_GT(child.pid, 0);
        EXPECT_EQ(waitExit(child), c.exitCode) << c.args[0];
    }
}

TEST_F(ProgramTest, StopsCleanlyOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        std::filesystem::remove_all(sandbox() + "/dev");
        auto child = spawnProgram({"--sandbox", sandbox() + "/dev"});
        ASSERT_GT(child.pid, 0);
        // The sandbox folders are laid out after the handlers are installed.
        std::string ready = sandbox() + "/dev/tmp";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(ready.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(child.pid, sig);
        EXPECT_EQ(waitExit(child), 0) << "signal " << sig;
    }
}

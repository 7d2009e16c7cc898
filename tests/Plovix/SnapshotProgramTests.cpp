// The program drawing its key window into a PNG file (--snapshot).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramOptions.h"
#include "Support/PlovixTest.h"
#include "UIKit/CGImage.h"
#include "Support/TestFiles.h"

extern char** environ;

namespace {

// Runs the program to its end (at most 60 s); its exit code, or -1.
int runProgram(std::vector<std::string> args) {
    const char* program = std::getenv("PLOVIX_PROGRAM");
    std::string path = program ? program : "plovix";
    std::vector<char*> argv{path.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // No desktop window from a test, whatever the environment holds.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 && std::string_view(*e).rfind("WAYLAND_DISPLAY=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class SnapshotProgramTest : public PlovixTest {};

TEST_F(SnapshotProgramTest, SnapshotIsAPictureOfTheDevicesScreen) {
    struct Case {
        std::string device, orientation;
        std::size_t width, height;
    };
    for (const auto& c : {Case{"iphone", "portrait", 640, 1136}, Case{"ipad", "landscape", 2048, 1536}}) {
        SCOPED_TRACE(c.device + " " + c.orientation);
        std::string file = sandbox() + "/shot-" + c.device + ".png";
        ASSERT_EQ(runProgram({"--sandbox", sandbox() + "/device", "--snapshot", file, "--after", "0.2", "--device",
                              c.device, "--orientation", c.orientation}),
                  0);
        auto image = CGImage::decode(readFile(file));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        std::set<std::uint32_t> colours;
        for (std::size_t y = 0; y < image->height(); y += 7)
            for (std::size_t x = 0; x < image->width(); x += 7) {
                auto p = image->pixelAt(x, y);
                colours.insert((std::uint32_t{p.r} << 24) | (std::uint32_t{p.g} << 16) | (std::uint32_t{p.b} << 8) |
                               p.a);
            }
        EXPECT_GT(colours.size(), 1u);
    }
}

TEST_F(SnapshotProgramTest, MenuOptionShowsTheMenuWithTheCurrentSectionInYellow) {
    // Pixels of the accent yellow (ffc801, allowing for antialiasing) in the menu's 280 points.
    auto yellowPixels = [](const CGImage& image) {
        std::size_t n = 0;
        for (std::size_t y = 0; y < image.height(); ++y)
            for (std::size_t x = 0; x < 560 && x < image.width(); ++x) {
                auto p = image.pixelAt(x, y);
                n += p.r > 230 && p.g > 180 && p.g < 220 && p.b < 40;
            }
        return n;
    };
    std::map<bool, std::size_t> found;
    for (bool open : {false, true}) {
        std::string file = sandbox() + (open ? "/menu.png" : "/closed.png");
        std::vector<std::string> args{"--sandbox", sandbox() + "/device", "--snapshot", file};
        if (open) args.push_back("--menu");
        ASSERT_EQ(runProgram(args), 0);
        auto image = CGImage::decode(readFile(file));
        ASSERT_TRUE(image);
        found[open] = yellowPixels(*image);
    }
    EXPECT_EQ(found[false], 0u);
    // The movies icon and title.
    EXPECT_GT(found[true], 500u);
}

TEST_F(SnapshotProgramTest, UnwritableSnapshotFileFailsTheProgram) {
    std::string file = sandbox() + "/missing-folder/shot.png";
    EXPECT_EQ(runProgram({"--sandbox", sandbox() + "/device", "--snapshot", file}), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SnapshotProgramTest, DisplayOptionsAreChecked) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--snapshot", "a.png", "--after", "1.5", "--device", "ipad", "--orientation", "landscape"}, true},
        {{"--headless"}, true},
        {{"--menu", "--run-for", "2"}, true},
        {{"--run-for", "later"}, false},
        {{"--snapshot"}, false},
        {{"--snapshot", ""}, false},
        {{"--after", "-1"}, false},
        {{"--after", "soon"}, false},
        {{"--device", "android"}, false},
        {{"--orientation", "sideways"}, false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = ProgramOptions::parse(c.args, error);
        EXPECT_EQ(options.has_value(), c.ok) << c.args.front();
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    std::string error;
    auto options = ProgramOptions::parse(cases[0].args, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->snapshot, "a.png");
    EXPECT_EQ(options->snapshotAfter, 1.5);
    EXPECT_EQ(options->device, "ipad");
    EXPECT_EQ(options->orientation, "landscape");
    EXPECT_FALSE(options->headless);
}

// The program drawing its key window into a PNG file (--snapshot).
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramOptions.h"
#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "UIKit/CGImage.h"

namespace {

// Runs the program to its end (at most 60 s); its exit code, or -1.
int runProgram(const std::vector<std::string>& args) {
    ChildProcess::Options options;
    options.out = ChildProcess::Stream::Discard;
    // No desktop window from a test, whatever the environment holds.
    options.withoutDisplay = true;
    ChildProcess child(programUnderTest(), args, options);
    const int code = child.wait(60);
    return code >= 0 ? code : -1;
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
    // Pixels of the accent yellow (ffc801, allowing for antialiasing) in the
    // menu's 280 points, below the bar (where the menu button's badge is).
    auto yellowPixels = [](const CGImage& image) {
        std::size_t n = 0;
        for (std::size_t y = 128; y < image.height(); ++y)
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
        // The iPhone's interface is portrait only.
        {{"--orientation", "landscape"}, false},
        {{"--device", "iphone", "--orientation", "landscape"}, false},
        {{"--play", "http://127.0.0.1:8080/a.mp4"}, true},
        {{"--play"}, false},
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

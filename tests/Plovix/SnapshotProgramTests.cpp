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

// Runs the program to its end (at most 60 s); its exit code, or -1. With an
// output file, what it printed goes there.
int runProgram(const std::vector<std::string>& args, const std::string& outputFile = "") {
    // Only stdout is discarded here; what the program prints goes to outputFile when one is given,
    // which is how the message tests read it.
    ChildProcess::Options options;
    options.out = ChildProcess::Stream::Discard;
    options.outputFile = outputFile;
    // No desktop window from a test, whatever the environment holds.
    options.withoutDisplay = true;
    ChildProcess child(programUnderTest(), args, options);
    const int code = child.wait(60);
    // Any negative result of wait is folded into -1, so callers compare against one failure value.
    return code >= 0 ? code : -1;
}

}  // namespace

class SnapshotProgramTest : public PlovixTest {};

TEST_F(SnapshotProgramTest, SnapshotIsAPictureOfTheDevicesScreen) {
    struct Case {
        std::string device, orientation;
        std::size_t width, height;
    };
    // Expected sizes are in pixels: the iPhone in portrait at 640x1136, the iPad in landscape at
    // 2048x1536, so a wrong orientation swaps width and height and fails.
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
        // Samples every 7th pixel in both directions. Each is packed as RGBA into one 32-bit
        // value, e.g. (255, 200, 1, 255) becomes 0xFFC801FF; more than one distinct value means
        // the picture is not a single flat fill.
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
        // Starting at row 128 skips the bar, and the 560-pixel limit is the menu's 280 points at
        // two pixels per point. The accent (255, 200, 1) passes r > 230, 180 < g < 220 and b < 40,
        // while white or grey fails the blue bound.
        for (std::size_t y = 128; y < image.height(); ++y)
            for (std::size_t x = 0; x < 560 && x < image.width(); ++x) {
                auto p = image.pixelAt(x, y);
                n += p.r > 230 && p.g > 180 && p.g < 220 && p.b < 40;
            }
        return n;
    };
    // Keyed by whether --menu was given: the closed screen must show no accent yellow and the open
    // menu more than 500 such pixels.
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

TEST_F(SnapshotProgramTest, SnapshotSaysWhereThePictureWasWritten) {
    const std::string file = sandbox() + "/shot.png", output = sandbox() + "/output.txt";
    ASSERT_EQ(runProgram({"--sandbox", sandbox() + "/device", "--snapshot", file}, output), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    // The message must be the exact line with the file's path and a newline, not just mention the
    // file.
    EXPECT_NE(readFile(output).find("snapshot written to " + file + "\n"), std::string::npos) << readFile(output);
}

TEST_F(SnapshotProgramTest, UnwritableSnapshotFileFailsTheProgram) {
    // The parent folder does not exist, so the write fails: the program ends with 1 and leaves no
    // file behind.
    std::string file = sandbox() + "/missing-folder/shot.png";
    EXPECT_EQ(runProgram({"--sandbox", sandbox() + "/device", "--snapshot", file}), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SnapshotProgramTest, DisplayOptionsAreChecked) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // These cases only parse, nothing runs. A case is accepted only if parse returns options and
    // leaves the error empty; a refusal must do both the other way. Refusing --orientation
    // landscape without --device, while the iPad accepts it, shows the default device is held to
    // the iPhone's portrait rule.
    const Case cases[] = {
        {{"--snapshot", "a.png", "--after", "1.5", "--device", "ipad", "--orientation", "landscape"}, true},
        {{"--headless"}, true},
        {{"--menu", "--run-for", "2"}, true},
        {{"--run-for", "later"}, false},
        {{"--snapshot"}, false},
        {{"--snapshot", ""}, false},
        {{"--after", "-1"}, false},
        {{"--after", "soon"}, false},
        // --after times a snapshot: alone it would do nothing.
        {{"--after", "1"}, false},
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
    // Parses the first case again to check the parsed fields; headless stays false because the
    // option was not given.
    auto options = ProgramOptions::parse(cases[0].args, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->snapshot, "a.png");
    EXPECT_EQ(options->snapshotAfter, 1.5);
    EXPECT_EQ(options->device, "ipad");
    EXPECT_EQ(options->orientation, "landscape");
    EXPECT_FALSE(options->headless);
}

TEST_F(SnapshotProgramTest, PlayTakesHttpAddressesAndFilesInsideTheSandbox) {
    namespace fs = std::filesystem;
    // The root is resolved once so the expected targets are in the same resolved form that
    // playTarget gives back, as the case with ".." shows.
    const std::string root = fs::weakly_canonical(sandbox()).string();
    const std::string device = root + "/device";
    writeFile(device + "/Library/Artworks/clip.mp4", "movie");
    writeFile(root + "/outside.mp4", "movie");
    fs::create_directories(device + "/Documents");
    // The link lives inside the sandbox but points at the file outside it, so a check on the
    // link's own path would let it through.
    fs::create_symlink(root + "/outside.mp4", device + "/Documents/link.mp4");
    struct Case {
        std::string play;
        std::string target;  // empty: refused
        std::string reason;
    };
    // An empty target means refused, and the reason must appear in the error. HTTPS in capitals is
    // accepted and returned unchanged; a path with ".." comes back normalised; the sandbox folder
    // itself is refused as not a file.
    const Case cases[] = {
        {"http://127.0.0.1:8080/a.mp4", "http://127.0.0.1:8080/a.mp4", ""},
        {"HTTPS://example.com/a.mp4", "HTTPS://example.com/a.mp4", ""},
        {device + "/Library/Artworks/clip.mp4", device + "/Library/Artworks/clip.mp4", ""},
        {device + "/Library/../Library/Artworks/clip.mp4", device + "/Library/Artworks/clip.mp4", ""},
        {"ftp://host/x.mp4", "", "ftp addresses are not played"},
        {"file://" + device + "/Library/Artworks/clip.mp4", "", "file addresses are not played"},
        {"http:///x.mp4", "", "the address has no host"},
        {device + "/missing.mp4", "", "there is no file " + device + "/missing.mp4"},
        {device + "/Library", "", device + "/Library is not a file"},
        {root + "/outside.mp4", "", "the file is outside the sandbox"},
        // A link inside the sandbox to a file outside it.
        {device + "/Documents/link.mp4", "", "the file is outside the sandbox"},
        {device, "", "is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play);
        std::string error;
        // parse accepts any --play value; the address or file is only judged by playTarget against
        // the device folder.
        auto options = ProgramOptions::parse({"--play", c.play}, error);
        ASSERT_TRUE(options) << error;
        auto target = options->playTarget(device, error);
        if (c.target.empty()) {
            EXPECT_FALSE(target);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // Every refusal says what can be played.
            EXPECT_NE(error.find("only http and https addresses, or files inside the sandbox " + device),
                      std::string::npos)
                << error;
        } else {
            ASSERT_TRUE(target) << error;
            EXPECT_EQ(*target, c.target);
        }
    }
}

// A play value that can't be played and --after without --snapshot both stop the program with exit
// code 2 and the reason in its output.
TEST_F(SnapshotProgramTest, RefusedOptionsStopTheProgramBeforeItStarts) {
    const std::string output = sandbox() + "/output.txt";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--play", "ftp://host/x.mp4"}, "cannot play ftp://host/x.mp4: ftp addresses are not played"},
        {{"--play", sandbox() + "/elsewhere.mp4"}, "there is no file"},
        {{"--after", "2"}, "needs --snapshot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"--sandbox", sandbox() + "/device"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(runProgram(args, output), 2);
        EXPECT_NE(readFile(output).find(c.message), std::string::npos) << readFile(output);
    }
    // Refused before the program laid out its sandbox.
    EXPECT_FALSE(std::filesystem::exists(sandbox() + "/device"));
}

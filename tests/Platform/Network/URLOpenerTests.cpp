#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Network/URLOpener.h"
#include "Support/PlovixTest.h"

namespace fs = std::filesystem;

namespace {

class URLOpenerTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        URLOpener::clearRecords();
        const char* path = std::getenv("PATH");
        // getenv returns null when PATH is unset; storing an empty string instead means TearDown
        // always has a value to pass to setenv.
        savedPath = path ? path : "";
    }
    void TearDown() override {
        URLOpener::setHandler(nullptr);
        setenv("PATH", savedPath.c_str(), 1);
        PlovixTest::TearDown();
    }
    std::string savedPath;
};

TEST_F(URLOpenerTest, OnlyHttpAndHttpsReachTheOpenerAndEveryRequestIsRecorded) {
    std::vector<std::string> handed;
    URLOpener::setHandler([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    EXPECT_TRUE(URLOpener::openURL("http://example.invalid/a"));
    EXPECT_TRUE(URLOpener::openURL("https://example.invalid/b"));
    // The refused set covers three other schemes, an empty string, and an http scheme with no
    // host.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "tel:123", "", "http://"}) {
        EXPECT_FALSE(URLOpener::openURL(refused)) << refused;
    }
    EXPECT_EQ(handed, (std::vector<std::string>{"http://example.invalid/a", "https://example.invalid/b"}));
    EXPECT_EQ(URLOpener::openedURLs(), handed);
    // 2 accepted plus 5 refused gives 7. requestedURLs keeps every call, while openedURLs keeps
    // only the ones handed to the opener.
    EXPECT_EQ(URLOpener::requestedURLs().size(), 7u);
}

TEST_F(URLOpenerTest, TheSystemOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
    URLOpener::setHandler(nullptr);  // the fixture records only; this test runs the real opener
    const std::string bin = sandbox() + "/bin";
    fs::create_directories(bin);
    const std::string out = sandbox() + "/opened.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        // The script writes its first argument and its argument count to a temp file and then
        // renames it, so the polling loop never reads a half-written file.
        script << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
               << "'\n";
    }
    // owner_all includes the execute bit, which the opener needs to run the script.
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

    // The address holds ';', '${IFS}', '$(...)' and backticks. A shell parsing it would split it
    // up and create the pwned file.
    const std::string url = "http://h.invalid/a?x=1;touch${IFS}" + sandbox() + "/pwned&y=$(id)`id`";
    ASSERT_TRUE(URLOpener::openURL(url));
    // The script runs as a separate process, so the test polls for its output for up to 500 × 10
    // ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // '|1' means exactly one argument was passed, and it equals the whole address.
    EXPECT_EQ(content, url + "|1");
    EXPECT_FALSE(fs::exists(sandbox() + "/pwned"));

    // No opener installed: the request is still recorded, and reported as not opened.
    setenv("PATH", (sandbox() + "/nowhere").c_str(), 1);
    EXPECT_FALSE(URLOpener::openURL("https://h.invalid/b"));
    EXPECT_EQ(URLOpener::openedURLs().back(), "https://h.invalid/b");
}

}  // namespace

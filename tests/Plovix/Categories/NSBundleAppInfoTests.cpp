/*
 * Checks the main-bundle helpers appVersion and userPath against an Info.plist written into a
 * temporary folder for each test. useMainBundle writes the given dict entries and points the main
 * bundle at the folder. TearDown resets the main-bundle path before the base teardown, and the
 * last test reads the shipped bundle with no override.
 */
#include <fstream>
#include <memory>
#include <string>

#include "Categories/NSBundle+AppInfo.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Support/PlovixTest.h"

class NSBundleAppInfoTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        _bundle = std::make_unique<TemporaryFolder>();
    }
    void TearDown() override {
        NSBundle::setMainBundlePath("");
        PlovixTest::TearDown();
    }
    void useMainBundle(const std::string& entries) {
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the main bundle is pointed at it.
        std::ofstream(_bundle->path() + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                          "<plist version=\"1.0\"><dict>"
                                                       << entries << "</dict></plist>\n";
        NSBundle::setMainBundlePath(_bundle->path());
    }

private:
    std::unique_ptr<TemporaryFolder> _bundle;
};

TEST_F(NSBundleAppInfoTest, VersionAndUserPathComeFromTheMainBundle) {
    useMainBundle(
        "<key>CFBundleVersion</key><string>3.0.7</string>"
        "<key>CFBundleExecutable</key><string>Plovix</string>");
    // Whichever bundle is asked, the main bundle answers.
    const NSBundle other(sandbox());
    EXPECT_EQ(appVersion(other), "3.0.7");
    EXPECT_EQ(appVersion(NSBundle::mainBundle()), "3.0.7");
    // userPath is the support folder plus "/" and the CFBundleExecutable value.
    EXPECT_EQ(userPath(other), NSFileManager::defaultManager().applicationSupportPath() + "/Plovix");
}

TEST_F(NSBundleAppInfoTest, MissingKeysGiveEmptyVersionAndTheSupportFolder) {
    // A version stored as an integer counts as missing and gives ""; without an executable name,
    // userPath is the bare support folder.
    useMainBundle("<key>CFBundleVersion</key><integer>3</integer>");
    EXPECT_EQ(appVersion(NSBundle::mainBundle()), "");
    EXPECT_EQ(userPath(NSBundle::mainBundle()), NSFileManager::defaultManager().applicationSupportPath());
}

TEST_F(NSBundleAppInfoTest, TheShippedBundleNamesVersionAndFolder) {
    EXPECT_FALSE(appVersion(NSBundle::mainBundle()).empty());
    EXPECT_EQ(userPath(NSBundle::mainBundle()), NSFileManager::defaultManager().applicationSupportPath() + "/Plovix");
}

/*
 * Tests NSBundle. It checks finding the application's main bundle and choosing that bundle from an
 * environment variable. It checks parsing Info.plist into JSON with every property-list type,
 * falling back to an empty dictionary when the file is missing or damaged, and looking up resource
 * paths. The fixture gives each test its own temporary folder to use as a bundle root. It clears
 * the main bundle path afterwards, so a bundle chosen in one test does not carry into the next.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/PlovixTest.h"

using nlohmann::json;

namespace {

class NSBundleTest : public ::testing::Test {
protected:
    // An empty main bundle path makes the next mainBundle call choose its folder again, which the
    // tests below depend on.
    void TearDown() override { NSBundle::setMainBundlePath(""); }

    // Replaces Info.plist at the bundle root atomically. ASSERT inside a void helper returns only
    // from the helper.
    void writeInfo(const std::string& text) const {
        ASSERT_TRUE(NSFileManager::defaultManager().writeAtomically(_bundle.path() + "/Info.plist", text));
    }
    // Creates any missing parent folders, then writes a one-byte file for pathForResource to find.
    void touch(const std::string& relative) const {
        const std::string path = _bundle.path() + "/" + relative;
        NSFileManager::defaultManager().createDirectoryAtPath(NSDeletingLastPathComponent(path), true);
        ASSERT_TRUE(NSFileManager::defaultManager().writeAtomically(path, "x"));
    }

    // The bundle root for each test, under which every Info.plist and resource is written.
    TemporaryFolder _bundle;
};

TEST_F(NSBundleTest, MainBundleIsTheApplicationsResources) {
    // With the variable unset and the path cleared, mainBundle falls back to the application's own
    // resources, whose Info.plist values are checked below.
    unsetenv("PLOVIX_RESOURCES");
    NSBundle::setMainBundlePath("");
    const NSBundle& bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle.bundleIdentifier(), "com.plovix.Plovix");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), "3.0.1");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"), "3.0.1");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleExecutable"), "Plovix");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName"), "Plovix");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), "Plovix");
    EXPECT_EQ(bundle.pathForResource("Info", "plist"), bundle.bundlePath() + "/Info.plist");
}

TEST_F(NSBundleTest, EnvironmentChoosesTheResourcesFolder) {
    writeInfo(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.Env</string></dict></plist>)");
    setenv("PLOVIX_RESOURCES", _bundle.path().c_str(), 1);
    // The path is cleared after setenv so that the next mainBundle call reads the variable. The
    // variable is unset at the end so later tests see the default again.
    NSBundle::setMainBundlePath("");
    EXPECT_EQ(NSBundle::mainBundle().bundlePath(), _bundle.path());
    EXPECT_EQ(NSBundle::mainBundle().bundleIdentifier(), "com.example.Env");
    unsetenv("PLOVIX_RESOURCES");
}

TEST_F(NSBundleTest, InfoDictionaryKeepsEveryPropertyListType) {
    // Each plist type must map to JSON. Integer, real and the booleans map directly. Date and data
    // come back through NSUserDefaults::asDate and asData. Nested arrays and dicts become JSON
    // arrays and objects, and &amp; is unescaped.
    writeInfo(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key><string>com.example.Types</string>
	<key>Count</key><integer>-3</integer>
	<key>Ratio</key><real>1.5</real>
	<key>Enabled</key><true/>
	<key>Disabled</key><false/>
	<key>Built</key><date>2020-09-13T12:26:40Z</date>
	<key>Blob</key><data>AAH/</data>
	<key>Menu</key><array><dict><key>title</key><string>Films &amp; Series</string></dict><array/></array>
</dict>
</plist>)");
    NSBundle bundle(_bundle.path());
    const json& info = bundle.infoDictionary();
    EXPECT_EQ(info["Count"], -3);
    EXPECT_EQ(info["Ratio"], 1.5);
    EXPECT_EQ(info["Enabled"], true);
    EXPECT_EQ(info["Disabled"], false);
    EXPECT_EQ(NSUserDefaults::asDate(info["Built"]), NSDate(1'600'000'000.0));
    EXPECT_EQ(NSUserDefaults::asData(info["Blob"]), std::string("\0\x01\xff", 3));
    EXPECT_EQ(info["Menu"], json::parse(R"([{"title":"Films & Series"},[]])"));
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.Types");
    // A missing key gives a JSON null.
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").is_null());
}

TEST_F(NSBundleTest, MissingOrDamagedInfoGivesAnEmptyDictionary) {
    // Empty text, a cut-off plist, non-XML text and a plist whose root is not a dict must each
    // give an empty object and an empty identifier.
    for (const std::string text : {"", "<plist><dict><key>CFBundleIdentifier</key>", "garbage",
                                   "<plist version=\"1.0\"><string>not a dict</string></plist>"}) {
        writeInfo(text);
        NSBundle bundle(_bundle.path());
        EXPECT_EQ(bundle.infoDictionary(), json::object()) << text;
        EXPECT_EQ(bundle.bundleIdentifier(), "") << text;
    }
    // A bundle folder that does not exist also gives an empty dictionary.
    NSBundle missing(_bundle.path() + "/nowhere");
    EXPECT_EQ(missing.infoDictionary(), json::object());
}

TEST_F(NSBundleTest, PathForResourceFindsOnlyExistingFiles) {
    touch("menu.plist");
    touch("Seed/movies.json");
    touch("README");
    NSBundle bundle(_bundle.path());
    EXPECT_EQ(bundle.pathForResource("menu", "plist"), _bundle.path() + "/menu.plist");
    // A leading dot on the extension is accepted as well.
    EXPECT_EQ(bundle.pathForResource("menu", ".plist"), _bundle.path() + "/menu.plist");
    EXPECT_EQ(bundle.pathForResource("movies", "json", "Seed"), _bundle.path() + "/Seed/movies.json");
    // An empty extension matches a file that has none.
    EXPECT_EQ(bundle.pathForResource("README", ""), _bundle.path() + "/README");
    // Without the subdirectory argument, Seed/movies.json is not found from the bundle root.
    EXPECT_FALSE(bundle.pathForResource("movies", "json"));
    EXPECT_FALSE(bundle.pathForResource("menu", "json"));
    // An empty resource name finds nothing.
    EXPECT_FALSE(bundle.pathForResource("", "plist"));
}

}  // namespace

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PlistJSON.h"
#include "Support/PlovixTest.h"

using nlohmann::json;

namespace {

class NSUserDefaultsTest : public ::testing::Test {
protected:
    // The Preferences folder does not exist yet: the first write makes it.
    std::string folder() const { return _folder.path() + "/Library/Preferences"; }
    std::string path() const { return folder() + "/com.example.Test.plist"; }

    std::string fileText() const { return NSFileManager::defaultManager().contentsAtPath(path()).value_or(""); }
    void writeFile(const std::string& bytes) const {
        NSFileManager::defaultManager().createDirectoryAtPath(folder(), true);
        ASSERT_TRUE(NSFileManager::defaultManager().writeAtomically(path(), bytes));
    }
    std::vector<std::string> folderContents() const {
        return NSFileManager::defaultManager().contentsOfDirectoryAtPath(folder());
    }

    TemporaryFolder _folder;
};

TEST_F(NSUserDefaultsTest, ValuesSurviveReopeningTheFile) {
    {
        NSUserDefaults defaults(path());
        defaults.setString("Ünïcode & <xml>", "name");
        defaults.setInteger(-42, "count");
        defaults.setDouble(0.1, "ratio");
        defaults.setBool(true, "flag");
        defaults.setDate(NSDate(1'700'000'123.0), "when");
        defaults.setData(std::string("\0\x01\xff bytes", 9), "blob");
        defaults.setString("gone", "temporary");
        defaults.removeObjectForKey("temporary");
    }
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("name"), "Ünïcode & <xml>");
    EXPECT_EQ(reopened.integerForKey("count"), -42);
    EXPECT_DOUBLE_EQ(reopened.doubleForKey("ratio"), 0.1);
    EXPECT_TRUE(reopened.boolForKey("flag"));
    ASSERT_TRUE(reopened.dateForKey("when"));
    EXPECT_EQ(reopened.dateForKey("when")->timeIntervalSince1970(), 1'700'000'123.0);
    EXPECT_EQ(reopened.dataForKey("blob"), std::string("\0\x01\xff bytes", 9));
    EXPECT_TRUE(reopened.objectForKey("temporary").is_null());
}

TEST_F(NSUserDefaultsTest, EveryTypeRoundTripsThroughThePropertyList) {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
    const std::vector<std::pair<std::string, json>> cases = {
        {"string", "text with \"quotes\" & <tags> and \n newline"},
        {"emptyString", ""},
        {"zero", 0},
        {"negative", -7},
        {"int64Max", std::numeric_limits<std::int64_t>::max()},
        {"int64Min", std::numeric_limits<std::int64_t>::min()},
        {"double", 3.141592653589793},
        {"tiny", -2.5e-300},
        {"huge", 1e300},
        {"true", true},
        {"false", false},
        {"date", NSUserDefaults::dateValue(NSDate(1'600'000'000.0))},
        {"oldDate", NSUserDefaults::dateValue(NSDate(0.0))},
        {"data", NSUserDefaults::dataValue(allBytes)},
        {"emptyData", NSUserDefaults::dataValue("")},
        {"emptyArray", json::array()},
        {"emptyDict", json::object()},
        {"nested",
         {{"list", {1, "two", 3.5, false, {{"deep", {json::array(), json::object()}}}}},
          {"dates", {NSUserDefaults::dateValue(NSDate(1'500'000'000.0))}},
          {"inner", {{"data", NSUserDefaults::dataValue("abc")}}}}},
    };
    {
        NSUserDefaults defaults(path());
        for (const auto& [key, value] : cases) defaults.setObject(value, key);
        for (const auto& [key, value] : cases) EXPECT_EQ(defaults.objectForKey(key), value) << key;
    }
    NSUserDefaults reopened(path());
    for (const auto& [key, value] : cases) EXPECT_EQ(reopened.objectForKey(key), value) << key;
    EXPECT_EQ(reopened.dataForKey("data"), allBytes);
    EXPECT_EQ(reopened.dataForKey("emptyData"), "");
    EXPECT_EQ(reopened.dateForKey("oldDate")->timeIntervalSince1970(), 0.0);

    // The file is a real XML property list with native dates and data.
    const std::string text = fileText();
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<date>2020-09-13T12:26:40Z</date>"), std::string::npos);
    EXPECT_NE(text.find("<data>"), std::string::npos);
}

TEST_F(NSUserDefaultsTest, TypedGettersConvertOrAnswerNothing) {
    NSUserDefaults defaults(path());
    defaults.setString("12abc", "numericText");
    defaults.setString("YES", "yesText");
    defaults.setDouble(2.9, "double");
    defaults.setObject({1, 2}, "array");
    defaults.setObject({{"a", 1}}, "dict");
    defaults.setDate(NSDate(10.0), "date");

    EXPECT_EQ(defaults.integerForKey("numericText"), 12);
    EXPECT_TRUE(defaults.boolForKey("yesText"));
    EXPECT_EQ(defaults.integerForKey("double"), 2);
    EXPECT_EQ(defaults.stringForKey("double"), "2.9");
    EXPECT_EQ(defaults.arrayForKey("array"), json({1, 2}));
    EXPECT_EQ(defaults.dictionaryForKey("dict"), json({{"a", 1}}));

    // Wrong types and missing keys.
    EXPECT_FALSE(defaults.arrayForKey("dict"));
    EXPECT_FALSE(defaults.dictionaryForKey("array"));
    EXPECT_FALSE(defaults.dictionaryForKey("date"));  // a date is not a dictionary
    EXPECT_FALSE(defaults.dateForKey("dict"));
    EXPECT_FALSE(defaults.dataForKey("numericText"));
    EXPECT_FALSE(defaults.stringForKey("array"));
    EXPECT_FALSE(defaults.stringForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_TRUE(defaults.objectForKey("missing").is_null());
}

TEST_F(NSUserDefaultsTest, NullsAreStrippedEverywhere) {
    const json stored = {{"keep", 1}, {"drop", nullptr}, {"list", {1, nullptr, {{"x", nullptr}, {"y", 2}}}}};
    const json expected = {{"keep", 1}, {"list", {1, {{"y", 2}}}}};
    {
        NSUserDefaults defaults(path());
        defaults.setObject(stored, "value");
        defaults.setString("here", "other");
        defaults.setObject(nullptr, "other");  // null removes
        EXPECT_EQ(defaults.objectForKey("value"), expected);
        EXPECT_TRUE(defaults.objectForKey("other").is_null());
    }
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.objectForKey("value"), expected);
    EXPECT_TRUE(reopened.objectForKey("other").is_null());
    EXPECT_TRUE(detail::JSONFromPlist(fileText()).has_value());
}

TEST_F(NSUserDefaultsTest, DamagedFileReadsEmptyAndIsReplacedWhole) {
    NSUserDefaults good(path());
    good.setString("value", "old");
    good.setObject({{"a", {1, 2, 3}}}, "dict");
    const std::string valid = fileText();

    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"garbage", "not a property list \x01\x02"},
        {"truncated half", valid.substr(0, valid.size() / 2)},
        {"truncated end", valid.substr(0, valid.size() - 9)},
        {"binary junk", std::string("bplist00\0\0\xff\xff", 12)},
        {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
    };
    for (const auto& [name, bytes] : damaged) {
        writeFile(bytes);
        NSUserDefaults defaults(path());
        EXPECT_TRUE(defaults.objectForKey("old").is_null()) << name;
        EXPECT_FALSE(defaults.dictionaryForKey("dict")) << name;

        defaults.setInteger(5, "fresh");
        auto reread = detail::JSONFromPlist(fileText());
        ASSERT_TRUE(reread) << name;
        EXPECT_EQ(*reread, json({{"fresh", 5}})) << name;
        EXPECT_EQ(folderContents(), std::vector<std::string>{"com.example.Test.plist"}) << name;
    }
}

TEST_F(NSUserDefaultsTest, WritesLeaveNoTemporaryFiles) {
    NSUserDefaults defaults(path());
    for (int i = 0; i < 20; ++i) defaults.setInteger(i, "counter" + std::to_string(i % 3));
    defaults.removeObjectForKey("counter0");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(folderContents(), std::vector<std::string>{"com.example.Test.plist"});
}

TEST_F(NSUserDefaultsTest, SynchronizeReportsAFileThatCannotBeWritten) {
    // The file's place is taken by a folder.
    NSFileManager::defaultManager().createDirectoryAtPath(path(), true);
    NSUserDefaults defaults(path());
    EXPECT_FALSE(defaults.synchronize());
    defaults.setInteger(1, "kept");
    EXPECT_EQ(defaults.integerForKey("kept"), 1);
}

TEST_F(NSUserDefaultsTest, DatesOutsideThePropertyListRangeKeepTheFileValid) {
    {
        NSUserDefaults defaults(path());
        defaults.setDate(NSDate::distantFuture(), "future");
        defaults.setDate(NSDate::distantPast(), "past");
        defaults.setString("intact", "other");
    }
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("other"), "intact");
    ASSERT_TRUE(reopened.dateForKey("future"));
    ASSERT_TRUE(reopened.dateForKey("past"));
    EXPECT_GT(*reopened.dateForKey("future"), NSDate(2'000'000'000.0));
    EXPECT_LT(*reopened.dateForKey("past"), NSDate(0.0));
}

TEST_F(NSUserDefaultsTest, ConcurrentWritersLoseNothing) {
    NSUserDefaults defaults(path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 10; ++i) {
                defaults.setInteger(i, "t" + std::to_string(t) + "_" + std::to_string(i));
                (void)defaults.objectForKey("t0_0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    NSUserDefaults reopened(path());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(reopened.integerForKey("t" + std::to_string(t) + "_" + std::to_string(i)), i);
        }
    }
}

TEST_F(NSUserDefaultsTest, StandardDefaultsLiveInTheSandboxUnderTheBundleIdentifier) {
    TemporaryFolder bundle;
    ASSERT_TRUE(NSFileManager::defaultManager().writeAtomically(
        bundle.path() + "/Info.plist", *detail::XMLPlistFromJSON({{"CFBundleIdentifier", "com.example.Standard"}})));
    NSBundle::setMainBundlePath(bundle.path());
    NSFileManager::setSandboxRoot(_folder.path());

    NSUserDefaults::resetStandardUserDefaults();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(&defaults, &NSUserDefaults::standardUserDefaults());
    EXPECT_EQ(defaults.path(), _folder.path() + "/Library/Preferences/com.example.Standard.plist");
    defaults.setString("stored", "key");

    // Another process wrote the file meanwhile: a reset rereads it.
    NSUserDefaults other(defaults.path());
    other.setString("changed", "key");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("key"), "changed");

    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath("");
}

}  // namespace

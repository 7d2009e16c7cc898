/*
 * Checks the defaults store against its backing property-list file, in a temporary folder for each
 * test. Each NSUserDefaults instance reads the file when constructed and writes it after changes,
 * so a second instance on the same path shows what reached disk. The tests cover round trips of
 * every type, typed getters, null stripping, recovery from damaged or refused files, depth limits,
 * batch updates, write failures, the date range, concurrent writers and the standard instance's
 * path. Helpers build XML and binary property lists through libplist, and some binary lists are
 * then patched.
 */
#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <plist/plist.h>

#include "Foundation/JSON.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PlistJSON.h"
#include "Support/PlovixTest.h"

using nlohmann::json;

namespace {

// Every path hangs off _folder, so each test starts with no file.
class NSUserDefaultsTest : public ::testing::Test {
protected:
    // The Preferences folder does not exist yet: the first write makes it.
    std::string folder() const { return _folder.path() + "/Library/Preferences"; }
    std::string path() const { return folder() + "/com.example.Test.plist"; }

    // An absent file reads as empty text.
    std::string fileText() const { return NSFileManager::defaultManager().contentsAtPath(path()).value_or(""); }
    void writeFile(const std::string& bytes) const {
        // Creates Preferences first, because writeAtomically does not create parent folders.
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
        // The inner scope ends this instance before the reopen, so only what it wrote to the file
        // can be read back.
        NSUserDefaults defaults(path());
        defaults.setString("Ünïcode & <xml>", "name");
        defaults.setInteger(-42, "count");
        defaults.setDouble(0.1, "ratio");
        defaults.setBool(true, "flag");
        defaults.setDate(NSDate(1'700'000'123.0), "when");
        // The length 9 keeps the leading zero byte.
        defaults.setData(std::string("\0\x01\xff bytes", 9), "blob");
        defaults.setString("gone", "temporary");
        // A removed key must be absent after reopening, not stored as null.
        defaults.removeObjectForKey("temporary");
    }
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("name"), "Ünïcode & <xml>");
    EXPECT_EQ(reopened.integerForKey("count"), -42);
    EXPECT_DOUBLE_EQ(reopened.doubleForKey("ratio"), 0.1);
    EXPECT_TRUE(reopened.boolForKey("flag"));
    ASSERT_TRUE(reopened.dateForKey("when"));
    // Whole seconds are compared exactly.
    EXPECT_EQ(reopened.dateForKey("when")->timeIntervalSince1970(), 1'700'000'123.0);
    EXPECT_EQ(reopened.dataForKey("blob"), std::string("\0\x01\xff bytes", 9));
    EXPECT_TRUE(reopened.objectForKey("temporary").is_null());
}

TEST_F(NSUserDefaultsTest, EveryTypeRoundTripsThroughThePropertyList) {
    std::string allBytes;
    // All 256 byte values, so the data encoding is tested on every byte.
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
    // int64 limits, very small and very large doubles, empty strings, containers and data, and
    // dates and data nested in containers must all come back equal.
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
        // Checked in memory first, then again from a reopened instance.
        for (const auto& [key, value] : cases) EXPECT_EQ(defaults.objectForKey(key), value) << key;
    }
    NSUserDefaults reopened(path());
    for (const auto& [key, value] : cases) EXPECT_EQ(reopened.objectForKey(key), value) << key;
    EXPECT_EQ(reopened.dataForKey("data"), allBytes);
    EXPECT_EQ(reopened.dataForKey("emptyData"), "");
    EXPECT_EQ(reopened.dateForKey("oldDate")->timeIntervalSince1970(), 0.0);

    // The file is a real XML property list with native dates and data.
    const std::string text = fileText();
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    // The date set as 1'600'000'000 seconds appears as a native date element.
    EXPECT_NE(text.find("<date>2020-09-13T12:26:40Z</date>"), std::string::npos);
    EXPECT_NE(text.find("<data>"), std::string::npos);
}

TEST_F(NSUserDefaultsTest, TypedGettersReadAnotherTypeAsAbsent) {
    // What each getter answers for a value stored in the file: a value of
    // another type reads as if the key were missing.
    struct Case {
        const char* plist;  // the value's XML
        std::optional<std::string> string;
        std::int64_t integer;
        double real;
        bool boolean;
        bool date, data, array, dictionary;
    };
    // Integers and reals read as each other: 2.9 gives integer 2, and 1e300 gives INT64_MAX. nan
    // reads as 0 and false. -inf reads as 0 for both number getters but true for bool. Strings,
    // even "YES" or leading digits, read only as strings. A dict with a "$date" key stays a
    // dictionary.
    const std::vector<Case> cases = {
        {"<string>12abc</string>", "12abc", 0, 0, false, false, false, false, false},
        {"<string>YES</string>", "YES", 0, 0, false, false, false, false, false},
        {"<integer>-42</integer>", std::nullopt, -42, -42, true, false, false, false, false},
        {"<real>2.9</real>", std::nullopt, 2, 2.9, true, false, false, false, false},
        {"<real>1e300</real>", std::nullopt, INT64_MAX, 1e300, true, false, false, false, false},
        {"<real>nan</real>", std::nullopt, 0, 0, false, false, false, false, false},
        {"<real>-inf</real>", std::nullopt, 0, 0, true, false, false, false, false},
        {"<true/>", std::nullopt, 1, 1, true, false, false, false, false},
        {"<false/>", std::nullopt, 0, 0, false, false, false, false, false},
        {"<array><integer>1</integer></array>", std::nullopt, 0, 0, false, false, false, true, false},
        {"<dict><key>a</key><integer>1</integer></dict>", std::nullopt, 0, 0, false, false, false, false, true},
        {"<date>2020-09-13T12:26:40Z</date>", std::nullopt, 0, 0, false, true, false, false, false},
        {"<data>AAE=</data>", std::nullopt, 0, 0, false, false, true, false, false},
        {"<dict><key>$date</key><string>x</string></dict>", std::nullopt, 0, 0, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plist);
        // Each case rewrites the file and opens a new instance, so the value comes from parsing
        // the XML.
        writeFile(std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>") + c.plist +
                  "</dict></plist>");
        NSUserDefaults defaults(path());
        // Every case stores something, so null here would mean the file was not read.
        ASSERT_FALSE(defaults.objectForKey("k").is_null());
        EXPECT_EQ(defaults.stringForKey("k"), c.string);
        EXPECT_EQ(defaults.integerForKey("k"), c.integer);
        EXPECT_EQ(defaults.doubleForKey("k"), c.real);
        EXPECT_EQ(defaults.boolForKey("k"), c.boolean);
        EXPECT_EQ(defaults.dateForKey("k").has_value(), c.date);
        EXPECT_EQ(defaults.dataForKey("k").has_value(), c.data);
        EXPECT_EQ(defaults.arrayForKey("k").has_value(), c.array);
        EXPECT_EQ(defaults.dictionaryForKey("k").has_value(), c.dictionary);
    }

    // Missing keys, and values set in memory.
    NSUserDefaults defaults(path());
    // uint64 max exceeds int64, so integerForKey clamps it to INT64_MAX.
    defaults.setObject(std::numeric_limits<std::uint64_t>::max(), "huge");
    // An infinite date does not read back as a date.
    defaults.setDate(NSDate(std::numeric_limits<double>::infinity()), "endless");
    EXPECT_EQ(defaults.integerForKey("huge"), INT64_MAX);
    EXPECT_FALSE(defaults.dateForKey("endless"));
    EXPECT_FALSE(defaults.stringForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_TRUE(defaults.objectForKey("missing").is_null());
}

TEST_F(NSUserDefaultsTest, NullsAreStrippedEverywhere) {
    // Nulls are removed at every level of dictionaries and arrays: the list loses its null
    // element, and the inner object loses x.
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
    // The file still parses as a property list, which has no null type.
    EXPECT_TRUE(detail::JSONFromPlist(fileText()).has_value());
}

TEST_F(NSUserDefaultsTest, DamagedFileReadsEmptyAndIsReplacedWhole) {
    NSUserDefaults good(path());
    good.setString("value", "old");
    good.setObject({{"a", {1, 2, 3}}}, "dict");
    // A valid file, to be truncated for the damaged cases.
    const std::string valid = fileText();

    // A well-formed list whose root is not a dictionary counts as damaged too.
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

        // The first write replaces the damaged file with only the new key. The old contents are
        // not merged.
        defaults.setInteger(5, "fresh");
        auto reread = detail::JSONFromPlist(fileText());
        ASSERT_TRUE(reread) << name;
        EXPECT_EQ(*reread, json({{"fresh", 5}})) << name;
        // No side files remain after replacing a damaged file.
        EXPECT_EQ(folderContents(), std::vector<std::string>{"com.example.Test.plist"}) << name;
    }
}

// A binary property list made by the library, then patched.
std::string binaryPlist(plist_t root) {
    // Serializes root to binary, copies the bytes out, then frees both the buffer and the tree.
    // Callers therefore hand over ownership of root.
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

// levels arrays, each inside the previous, with a string in the innermost: levels 3 gives
// [[["x"]]].
plist_t nestedArrays(int levels) {
    plist_t root = plist_new_array();
    plist_t inner = root;
    for (int i = 1; i < levels; ++i) {
        plist_t next = plist_new_array();
        plist_array_append_item(inner, next);
        inner = next;
    }
    plist_array_append_item(inner, plist_new_string("x"));
    return root;
}

std::string xmlPlist(const std::string& value) {
    // The kept key comes first. A file that reads as empty therefore shows that the whole file was
    // refused, not just the bad value.
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>kept</key><string>yes</string><key>k</key>" +
           value + "</dict></plist>\n";
}

// levels arrays around one string, as the value of k.
std::string xmlNested(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<array>";
        close += "</array>";
    }
    return xmlPlist(open + "<string>x</string>" + close);
}

// The same value in a dictionary, written by the library: the string "vaX" under the key "kX".
std::string binaryWithMarkedString(bool wide) {
    // wide picks a key and value containing a non-ASCII character, which the binary format stores
    // as UTF-16 units.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, wide ? "k\xC3\xA9X" : "kX", plist_new_string(wide ? "va\xC3\xA9X" : "vaX"));
    return binaryPlist(dict);
}

// Replaces the n-th 'X' (a byte, or a UTF-16 unit) by a zero.
std::string zeroed(std::string bytes, bool wide, int n) {
    int seen = 0;
    // In wide mode an 'X' unit is a zero byte followed by 'X', and the 'X' byte is zeroed. The
    // tests use n = 0 for the key and n = 1 for the value.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const bool match = wide ? bytes[i] == '\0' && bytes[i + 1] == 'X' : bytes[i] == 'X';
        // seen++ counts every match, so only the n-th one is changed.
        if (match && seen++ == n) bytes[wide ? i + 1 : i] = '\0';
    }
    return bytes;
}

TEST_F(NSUserDefaultsTest, FilesTheReaderCannotTakeSafelyReadAsEmpty) {
    // The library ends the process on a zero byte inside a string or a key,
    // and frees deep trees by recursion: such files are refused before it
    // sees them, as a damaged file is.
    plist_t cyclic = plist_new_array();
    plist_array_append_item(cyclic, plist_new_array());
    std::string cycle = binaryPlist(cyclic);
    // Object 0 is the outer array (0xA1) holding object 1; make it hold itself.
    const auto outer = cycle.find("\xA1\x01", 8);
    ASSERT_NE(outer, std::string::npos);
    cycle[outer + 1] = '\0';

    // Every file here must read as an empty store: zero bytes in strings or keys of either format,
    // nesting one level past the limit or far past it, a self-referencing array, and a reference
    // to an object that does not exist. Counting the root dictionary, XML files with
    // kJSONMaxDepth+1 containers are accepted and one more is refused. The binary deep case has no
    // dictionary, hence +2.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"xml zero in a string", xmlPlist(std::string("<string>a") + '\0' + "b</string>")},
        {"xml zero in a key", xmlPlist(std::string("<string>x</string><key>a") + '\0' + "b</key><true/>")},
        {"binary zero in a text string", zeroed(binaryWithMarkedString(false), false, 1)},
        {"binary zero in a text key", zeroed(binaryWithMarkedString(false), false, 0)},
        {"binary zero in a wide string", zeroed(binaryWithMarkedString(true), true, 1)},
        {"binary zero in a wide key", zeroed(binaryWithMarkedString(true), true, 0)},
        {"xml too deep", xmlNested(static_cast<int>(kJSONMaxDepth) + 1)},
        {"xml far too deep", xmlNested(200'000)},
        {"binary too deep", binaryPlist(nestedArrays(static_cast<int>(kJSONMaxDepth) + 2))},
        {"binary cycle", cycle},
        {"binary reference out of range",
         [&] {
             auto bytes = cycle;
             // Index 7 points past the file's two objects.
             bytes[outer + 1] = '\x07';
             return bytes;
         }()},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        writeFile(bytes);
        NSUserDefaults defaults(path());
        EXPECT_TRUE(defaults.objectForKey("kept").is_null());
        EXPECT_TRUE(defaults.objectForKey("k").is_null());
        // The standalone serializer refuses the same bytes.
        EXPECT_FALSE(NSPropertyListSerialization::propertyListWithData(bytes));
    }

    // As deep as a JSON document may be, inside the file's root: taken.
    writeFile(xmlNested(static_cast<int>(kJSONMaxDepth)));
    EXPECT_EQ(NSUserDefaults(path()).stringForKey("kept"), "yes");
    plist_t dict = plist_new_dict();
    // The binary form of the same limit: k under the root dict holds kJSONMaxDepth arrays.
    plist_dict_set_item(dict, "k", nestedArrays(static_cast<int>(kJSONMaxDepth)));
    writeFile(binaryPlist(dict));
    EXPECT_TRUE(NSUserDefaults(path()).arrayForKey("k"));
    // A zero byte in data is only data.
    writeFile(xmlPlist("<data>AGEA</data>"));
    EXPECT_EQ(NSUserDefaults(path()).dataForKey("k"), std::string("\0a\0", 3));
}

TEST_F(NSUserDefaultsTest, ValuesAsDeepAsADocumentSurviveTheFile) {
    // A document nesting as deep as the JSON reader takes is stored and read back.
    std::string text;
    // kJSONMaxDepth brackets around 1, the deepest text the reader takes.
    for (std::size_t i = 0; i < kJSONMaxDepth; ++i) text += "[";
    text += "1";
    for (std::size_t i = 0; i < kJSONMaxDepth; ++i) text += "]";
    auto deep = JSONValueFromText(text);
    ASSERT_TRUE(deep);
    {
        NSUserDefaults defaults(path());
        defaults.setObject(*deep, "deep");
        defaults.setString("yes", "kept");
    }
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("kept"), "yes");
    // Stored under a dictionary key, the file nests one level deeper than the document, and it is
    // still read back.
    EXPECT_EQ(reopened.objectForKey("deep"), *deep);
}

TEST_F(NSUserDefaultsTest, WritesLeaveNoTemporaryFiles) {
    NSUserDefaults defaults(path());
    // Twenty writes cycle over three keys. Each may rewrite the file, and none may leave a
    // temporary file.
    for (int i = 0; i < 20; ++i) defaults.setInteger(i, "counter" + std::to_string(i % 3));
    defaults.removeObjectForKey("counter0");
    // synchronize returns true once the file is written.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(folderContents(), std::vector<std::string>{"com.example.Test.plist"});
}

TEST_F(NSUserDefaultsTest, BatchUpdatesReachTheFileInOneWriteAtTheirEnd) {
    NSUserDefaults defaults(path());
    defaults.setString("before", "old");
    const std::string before = fileText();
    // Batches nest, and only the end of the outermost one writes. synchronize inside a batch still
    // returns true while the file stays unchanged.
    const bool written = defaults.performBatchUpdates([&] {
        defaults.setString("first", "a");
        defaults.performBatchUpdates([&] {
            defaults.setInteger(2, "b");
            defaults.removeObjectForKey("old");
        });
        EXPECT_TRUE(defaults.synchronize());
        // Reads see the changes at once; the file only at the end.
        EXPECT_EQ(defaults.stringForKey("a"), "first");
        EXPECT_EQ(fileText(), before);
    });
    // The return value reports whether the write at the batch's end succeeded.
    EXPECT_TRUE(written);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"com.example.Test.plist"});
    NSUserDefaults reopened(path());
    EXPECT_EQ(reopened.stringForKey("a"), "first");
    EXPECT_EQ(reopened.integerForKey("b"), 2);
    EXPECT_TRUE(reopened.objectForKey("old").is_null());

    // A change thrown out of a batch is still written; later writes are not held back.
    EXPECT_THROW(defaults.performBatchUpdates([&] {
        defaults.setInteger(3, "c");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    // The exception ends the batch, but its write happens before the throw reaches the caller. The
    // batch state is unwound, so the next set writes at once.
    EXPECT_EQ(NSUserDefaults(path()).integerForKey("c"), 3);
    defaults.setInteger(4, "d");
    EXPECT_EQ(NSUserDefaults(path()).integerForKey("d"), 4);
}

TEST_F(NSUserDefaultsTest, BatchUpdatesReportAFileThatCannotBeWritten) {
    // A folder in place of the file makes every write fail.
    NSFileManager::defaultManager().createDirectoryAtPath(path(), true);
    NSUserDefaults defaults(path());
    EXPECT_FALSE(defaults.performBatchUpdates([&] { defaults.setInteger(1, "kept"); }));
    // The value stays in memory even though the file write failed.
    EXPECT_EQ(defaults.integerForKey("kept"), 1);
    // Nothing changed, nothing to write.
    EXPECT_TRUE(defaults.performBatchUpdates([] {}));
}

TEST_F(NSUserDefaultsTest, SynchronizeReportsAFileThatCannotBeWritten) {
    // The file's place is taken by a folder.
    NSFileManager::defaultManager().createDirectoryAtPath(path(), true);
    NSUserDefaults defaults(path());
    // Unlike an empty batch, synchronize with no changes still reports the failure.
    EXPECT_FALSE(defaults.synchronize());
    defaults.setInteger(1, "kept");
    EXPECT_EQ(defaults.integerForKey("kept"), 1);
}

TEST_F(NSUserDefaultsTest, DatesOutsideThePropertyListRangeKeepTheFileValid) {
    {
        NSUserDefaults defaults(path());
        // Only the direction is checked on reading back: the future date must lie after 2e9
        // seconds and the past date before the epoch. The other key shows the file stayed
        // readable.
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
    // Four threads write ten distinct keys each through one instance while also reading. All 40
    // must be in the file afterwards.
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
    // A bundle folder holding only an Info.plist that names the identifier, from which the file
    // name comes.
    ASSERT_TRUE(NSFileManager::defaultManager().writeAtomically(
        bundle.path() + "/Info.plist", *detail::XMLPlistFromJSON({{"CFBundleIdentifier", "com.example.Standard"}})));
    NSBundle::setMainBundlePath(bundle.path());
    NSFileManager::setSandboxRoot(_folder.path());

    // Reset first, so the standard instance is built from this bundle and sandbox rather than one
    // cached by an earlier test.
    NSUserDefaults::resetStandardUserDefaults();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Repeated calls return the same instance.
    EXPECT_EQ(&defaults, &NSUserDefaults::standardUserDefaults());
    EXPECT_EQ(defaults.path(), _folder.path() + "/Library/Preferences/com.example.Standard.plist");
    defaults.setString("stored", "key");

    // Another process wrote the file meanwhile: a reset rereads it.
    NSUserDefaults other(defaults.path());
    other.setString("changed", "key");
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("key"), "changed");

    // Cleared again, so later tests get neither this test's instance nor its bundle.
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath("");
}

}  // namespace

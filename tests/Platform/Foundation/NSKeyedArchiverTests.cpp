/*
 * Checks the keyed archiver's round trip and the unarchiver's refusal of anything it did not
 * write. Archiving takes any JSON value and returns text. Unarchiving returns the same value, or,
 * without throwing, an empty optional for foreign, damaged, truncated or over-deep input. The last
 * test ties the accepted root depth exactly to kJSONMaxDepth.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JSON.h"
#include "Foundation/NSKeyedArchiver.h"

using nlohmann::json;

namespace {

TEST(NSKeyedArchiver, RoundTripsEveryValue) {
    // The last value uses keys that begin with "$", like the envelope's own keys, so the archive
    // must keep the root apart from its envelope fields.
    const std::vector<json> values = {
        nullptr,
        42,
        -1.25,
        "text",
        json::array(),
        json::object(),
        json::parse(R"([{"id":1,"link":"http://x","text":"Hello","seen":false},{"id":2,"nested":[[],{}]}])"),
        {{"$top", "looks like the envelope"}, {"$archiver", 0}},
    };
    for (const auto& value : values) {
        const std::string data = NSKeyedArchiver::archivedDataWithRootObject(value);
        // On failure the archived text is printed to show what was written.
        EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(data), value) << data;
    }
}

TEST(NSKeyedArchiver, InvalidTextIsReplacedNotThrown) {
    std::string data;
    // Archiving must not throw on the invalid text. The value only has to come back as some
    // string, not as the same bytes.
    EXPECT_NO_THROW(data = NSKeyedArchiver::archivedDataWithRootObject(std::string("bad \xff\xfe utf8")));
    auto back = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->is_string());
}

TEST(NSKeyedUnarchiver, AnswersNothingForDataItDidNotWrite) {
    // A valid archive of a small object. It serves below as a control and as the source of every
    // truncation.
    const std::string good = NSKeyedArchiver::archivedDataWithRootObject({{"a", {1, 2, 3}}});
    // Each case differs from a valid archive in one way: not JSON, JSON without the envelope,
    // another archiver name, a version other than the number 1, no $top, a binary property list,
    // nesting far past the limit, or extra text after a valid archive.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"garbage", "\x01\x02garbage\xff"},
        {"nul bytes", std::string("\0\0\0\0", 4)},
        {"plain JSON", R"({"a":[1,2,3]})"},
        {"JSON array", "[1,2,3]"},
        {"JSON fragment", "42"},
        {"other archiver", R"({"$archiver":"NSKeyedArchiver","$version":1,"$top":1})"},
        {"newer version", R"({"$archiver":"PlovixKeyedArchiver","$version":2,"$top":1})"},
        {"version as text", R"({"$archiver":"PlovixKeyedArchiver","$version":"1","$top":1})"},
        {"no root", R"({"$archiver":"PlovixKeyedArchiver","$version":1})"},
        {"binary plist", std::string("bplist00\xd1\x01\x02", 11)},
        {"deep nesting", std::string(100000, '[')},
        {"trailing junk", good + "}"},
    };
    for (const auto& [name, data] : cases) {
        std::optional<json> result;
        // The assignment sits inside EXPECT_NO_THROW, so a throw is reported as a failure instead
        // of ending the test.
        EXPECT_NO_THROW(result = NSKeyedUnarchiver::unarchiveObjectWithData(data)) << name;
        EXPECT_FALSE(result) << name;
    }
    // Every truncation of a good archive.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Every proper prefix, from empty up to one byte short, must be refused. The full archive
        // is accepted just after, as a control.
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(good.substr(0, n))) << n;
    }
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(good));
}

TEST(NSKeyedUnarchiver, TakesRootsAsDeepAsADocumentAndNoDeeper) {
    // A well-formed archive whose root nests deeper than any document is
    // refused: using it (writing it again, comparing it) would recurse that deep.
    auto archiveOfDepth = [](std::size_t depth) {
        // depth opening then depth closing brackets, so depth 2 gives "[[]]".
        std::string root(depth, '[');
        root += std::string(depth, ']');
        return R"({"$archiver":"PlovixKeyedArchiver","$version":1,"$top":)" + root + "}";
    };
    const auto deepest = NSKeyedUnarchiver::unarchiveObjectWithData(archiveOfDepth(kJSONMaxDepth));
    ASSERT_TRUE(deepest);
    // The deepest accepted root also archives and reads back equal.
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(*deepest)),
              deepest);
    // One level more is refused, and so are a million levels.
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(archiveOfDepth(kJSONMaxDepth + 1)));
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(archiveOfDepth(1'000'000)));
}

}  // namespace

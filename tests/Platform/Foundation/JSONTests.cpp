/*
 * Tests the JSON helpers. JSONValueFromText parses a whole text into an optional value, and
 * JSONStringFromValue writes compact text. JSONForEachArrayElement hands a top-level array's
 * elements one at a time to a callback, which can stop it early. The element-by-element reader is
 * checked against the whole parse on the same inputs, so the two must accept and refuse the same
 * texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JSON.h"

using nlohmann::json;

TEST(JSONTest, ReadsDocumentsAndFragments) {
    EXPECT_EQ(JSONValueFromText(R"({"srv": "http://x/", "version": "3.1", "list": [1, 2.5, null]})"),
              json({{"srv", "http://x/"}, {"version", "3.1"}, {"list", {1, 2.5, nullptr}}}));
    EXPECT_EQ(JSONValueFromText("[]"), json::array());
    EXPECT_EQ(JSONValueFromText("42"), json(42));
    EXPECT_EQ(JSONValueFromText(" -3.5e1 \n"), json(-35.0));
    EXPECT_EQ(JSONValueFromText(R"("x\u00e9")"), json("x\xC3\xA9"));
    EXPECT_EQ(JSONValueFromText("true"), json(true));
    // A literal null parses to a value, which is distinct from the nullopt returned on failure.
    const auto null = JSONValueFromText("null");
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->is_null());
}

TEST(JSONTest, EmptyOrMalformedTextGivesNothing) {
    // The texts cover truncation, trailing commas, two top-level values, non-JSON literals, single
    // quotes, unquoted keys, invalid UTF-8 and embedded NUL bytes. The std::string constructors
    // with an explicit length keep a NUL that a plain literal would stop at.
    const std::string texts[] = {
        "",
        " \n\t",
        "[1, 2",
        R"({"a": })",
        R"({"a": 1,})",
        "[1,]",
        "42 43",
        "nul",
        "NaN",
        "Infinity",
        "'x'",
        "{a: 1}",
        "\"\xFF\"",  // not UTF-8
        "\"abc",
        std::string("[1]\0", 4),
        std::string("[1]\0garbage", 11),
        std::string("\"a\0b\"", 5),
        "<html><body>502 Bad Gateway</body></html>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JSONValueFromText(text), std::nullopt);
    }
}

TEST(JSONTest, DeepNestingIsRefusedWithoutCrashing) {
    // 100000 open brackets must give nothing without crashing, whether or not they are closed.
    EXPECT_EQ(JSONValueFromText(std::string(100000, '[')), std::nullopt);
    EXPECT_EQ(JSONValueFromText(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);

    // Usual depths read fine, and brackets inside strings are text.
    const auto deep = JSONValueFromText(std::string(100, '[') + std::string(100, ']'));
    ASSERT_TRUE(deep.has_value());
    EXPECT_TRUE(deep->is_array());
    const std::string brackets(10000, '[');
    // 10000 brackets inside a string are plain text and do not count as nesting.
    EXPECT_EQ(JSONValueFromText("\"" + brackets + "\""), json(brackets));
}

TEST(JSONTest, WriterNeverThrows) {
    // The writer emits no spaces between tokens.
    EXPECT_EQ(JSONStringFromValue(json({{"a", 1}, {"b", {true, nullptr}}})), R"({"a":1,"b":[true,null]})");
    EXPECT_EQ(JSONStringFromValue(json("caf\xC3\xA9")), "\"caf\xC3\xA9\"");
    // Invalid UTF-8 is replaced, not thrown.
    std::string written;
    EXPECT_NO_THROW(written = JSONStringFromValue(json("a\xFF"
                                                       "b")));
    EXPECT_EQ(written,
              "\"a\xEF\xBF\xBD"
              "b\"");
    // Writing a value and parsing the text back must give an equal value.
    const json round = {{"id", 7}, {"title", "x"}, {"list", {1, 2}}};
    EXPECT_EQ(JSONValueFromText(JSONStringFromValue(round)), round);
}

// Element by element, an array reads as the whole parse reads it; anything
// the whole parse refuses, or that is not an array, fails.
TEST(JSONTest, ArraysReadElementByElementAsTheWholeParseReadsThem) {
    // Among the refused texts, 600 nested arrays must fail even though 100 pass. 1e999 must fail
    // because it lies beyond the double range.
    const std::string texts[] = {
        "[]",
        " [ 1 , -2, 3.5, 1e2, 18446744073709551615, true, false, null, \"x\\u00e9\" ] ",
        R"([{"id": 1, "cats": "3#7#", "list": [[], {}, [1, [2]]]}, {"a": 1, "a": 2}, {}])",
        R"([[1, 2], {"k": {"k": {"k": [null]}}}, "tail"])",
        std::string(100, '[') + std::string(100, ']'),
        // Refused:
        "",
        "[1, 2",
        "[1,]",
        "[1] [2]",
        "[\"\xFF\"]",
        std::string("[1]\0", 4),
        std::string(600, '[') + std::string(600, ']'),
        "[1e999]",
        // Not arrays:
        "{}",
        R"({"id": [1]})",
        "42",
        "\"[1]\"",
        "null",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto whole = JSONValueFromText(text);
        json read = json::array();
        const bool ok = JSONForEachArrayElement(text, [&](json& element) {
            read.push_back(std::move(element));
            return true;
        });
        // ok must match exactly whether the whole parse produced an array. When it did, the
        // collected elements must equal that array.
        EXPECT_EQ(ok, whole && whole->is_array());
        if (ok) {
            EXPECT_EQ(read, *whole);
        }
    }
}

TEST(JSONTest, ArrayReadingStopsWhenAskedOrAtAFault) {
    std::vector<json> seen;
    // upTo(n) builds a callback that records each element and asks to go on while fewer than n
    // have been seen. upTo(2) therefore stops after the second element.
    auto upTo = [&](std::size_t n) {
        return [&seen, n](json& element) {
            seen.push_back(element);
            return seen.size() < n;
        };
    };
    // Stopping early makes the call return false, just as a fault does.
    EXPECT_FALSE(JSONForEachArrayElement(R"([1, {"a": [2]}, 3, 4])", upTo(2)));
    EXPECT_EQ(seen, (std::vector<json>{1, json({{"a", {2}}})}));

    // The elements before a fault are handed on; the one it cuts is not.
    seen.clear();
    EXPECT_FALSE(JSONForEachArrayElement(R"([1, "two", {"three": 3, )", upTo(100)));
    // Even with room for 100 elements, only the two complete ones arrive.
    EXPECT_EQ(seen, (std::vector<json>{1, "two"}));
}

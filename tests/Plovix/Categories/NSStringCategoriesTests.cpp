/*
 * Checks the string helpers: the MD5 digest as lower-case hex, trimming of Unicode white space and
 * line breaks at both ends, stripping of phone-number punctuation, and JSON decoding that returns
 * nothing on failure. The digest and decoding helpers return std::optional, so an empty input is
 * told apart from an empty result.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Categories/NSString+JSON.h"
#include "Categories/NSString+MD5Addition.h"
#include "Categories/NSString+Trimming.h"

using nlohmann::json;

TEST(NSStringMD5AdditionTest, DigestsAsLowerCaseHex) {
    // RFC 1321 test suite.
    const struct {
        std::string text;
        const char* md5;
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // UTF-8 bytes; a download's name text.
        {"\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {"0_123", "ce7558cc60644d48cbefe0a3209356cd"},
        // The bytes end at the first zero byte.
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("\0abc", 4), "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        // Names the input of a failing case.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringFromMD5(c.text), c.md5);
    }
}

// Empty text gives no digest, while "\0abc", which also hashes no bytes, gives the digest of
// nothing.
TEST(NSStringMD5AdditionTest, EmptyTextHasNoDigest) { EXPECT_EQ(stringFromMD5(""), std::nullopt); }

TEST(NSStringTrimmingTest, CleanStringTrimsWhiteSpaceAndLineBreaksAtBothEnds) {
    EXPECT_EQ(cleanString("  word \n"), "word");
    // Tab, carriage return and line feed go at the front, and the two multi-byte characters at the
    // end count as white space; the inner double space stays.
    EXPECT_EQ(cleanString(std::string("\t\r\n two  words\xC2\xA0\xE2\x80\xA8")), "two  words");
    EXPECT_EQ(cleanString("\xE3\x80\x80"
                          "x"
                          "\xC2\x85"),
              "x");  // ideographic space, next line
    EXPECT_EQ(cleanString(" \n\t "), "");
    EXPECT_EQ(cleanString(""), "");
    EXPECT_EQ(cleanString("\xE2\x80\x8B"
                          "x"),
              "\xE2\x80\x8B"
              "x");  // a zero-width space is no white space
    EXPECT_EQ(cleanString(" caf\xC3\xA9 "), "caf\xC3\xA9");
    // Only the trailing space goes, and the invalid byte before it stays in place.
    EXPECT_EQ(cleanString(" a\xFF "), "a\xFF");  // stray bytes are kept, not trimmed
}

TEST(NSStringTrimmingTest, CleanStringOfSomethingThatIsNoStringIsEmpty) {
    // Only a JSON string is trimmed; null, numbers and arrays, even an array holding a string,
    // give "".
    EXPECT_EQ(cleanString(json(" title ")), "title");
    EXPECT_EQ(cleanString(json(nullptr)), "");
    EXPECT_EQ(cleanString(json(42)), "");
    EXPECT_EQ(cleanString(json::array({" x "})), "");
}

TEST(NSStringTrimmingTest, PhoneNumberStringDropsPunctuation) {
    // Plus signs, parentheses, spaces and asterisks are removed.
    EXPECT_EQ(phoneNumberString("+1 (555) 123*4567"), "15551234567");
    EXPECT_EQ(phoneNumberString("+7 (495) 123-45-67"), "7495123-45-67");  // dashes stay
    EXPECT_EQ(phoneNumberString("+ ( * )"), "");
    EXPECT_EQ(phoneNumberString(""), "");
}

TEST(NSStringJSONTest, DecodesDocumentsAndFragments) {
    // Fragments decode as well as documents: a bare number or string is accepted.
    EXPECT_EQ(JSONValue("42"), json(42));
    EXPECT_EQ(JSONValue("\"x\""), json("x"));
    EXPECT_EQ(JSONValue("[1, {\"a\": null}]"), json::parse("[1, {\"a\": null}]"));
    // "null" yields a present optional holding JSON null, which differs from the nullopt of a
    // failed parse.
    const auto null = JSONValue("null");
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->is_null());
}

TEST(NSStringJSONTest, EmptyOrMalformedTextIsNothing) {
    // Empty text, truncated documents and plain words all give nullopt rather than throwing.
    EXPECT_EQ(JSONValue(""), std::nullopt);
    EXPECT_EQ(JSONValue("[1, 2"), std::nullopt);
    EXPECT_EQ(JSONValue("{\"srv\": "), std::nullopt);
    EXPECT_EQ(JSONValue("not json"), std::nullopt);
}

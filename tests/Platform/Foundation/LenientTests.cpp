/*
 * Table-driven tests for the lenient readers. These turn text or a decoded JSON value into an int,
 * a 64-bit integer, a float, a double, a bool or an optional string, without ever failing. Each
 * TextCase gives one text and the result every reader must return. The parameterised test runs it
 * both as raw text and wrapped in a json string, so both forms must follow one set of rules.
 * Further tests cover JSON numbers, booleans and other kinds of value, single-precision rounding,
 * and reading an object's fields through lenient::member, which gives null for missing keys and
 * for values that are not objects.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Lenient.h"

using nlohmann::json;

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kDoubleInf = std::numeric_limits<double>::infinity();

// One text and the value each reader must give for it. l is shared by integerValue and
// longLongValue.
struct TextCase {
    std::string text;
    std::int32_t i;
    std::int64_t l;
    float f;
    double d;
    bool b;
};

// Escaped, so that test names hold no line breaks.
void PrintTo(const TextCase& c, std::ostream* os) { *os << json(c.text).dump(-1, ' ', true); }

}  // namespace

// A parameterised fixture: each instance gets one TextCase through GetParam.
class LenientTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LenientTextTest, ConvertsLikeNSString) {
    const TextCase& c = GetParam();
    EXPECT_EQ(lenient::intValue(c.text), c.i);
    EXPECT_EQ(lenient::integerValue(c.text), c.l);
    EXPECT_EQ(lenient::longLongValue(c.text), c.l);
    EXPECT_EQ(lenient::floatValue(c.text), c.f);
    EXPECT_EQ(lenient::doubleValue(c.text), c.d);
    EXPECT_EQ(lenient::boolValue(c.text), c.b);
    // The same text inside a decoded value follows the same rules.
    const json value = c.text;
    EXPECT_EQ(lenient::intValue(value), c.i);
    EXPECT_EQ(lenient::integerValue(value), c.l);
    EXPECT_EQ(lenient::longLongValue(value), c.l);
    EXPECT_EQ(lenient::floatValue(value), c.f);
    EXPECT_EQ(lenient::doubleValue(value), c.d);
    EXPECT_EQ(lenient::boolValue(value), c.b);
}

// Read together, the cases fix the rules. Blanks are skipped, including no-break and ideographic
// spaces, and one sign is allowed. Integer readers stop at the first non-digit, and hex, nan and
// inf are not recognised. boolValue is true only when the first significant character is Y, y, T,
// t or a digit from 1 to 9.
INSTANTIATE_TEST_SUITE_P(
    Texts, LenientTextTest,
    ::testing::Values(
        // Plain numbers, blanks and signs.
        TextCase{"42", 42, 42, 42.0F, 42.0, true}, TextCase{"  -17abc", -17, -17, -17.0F, -17.0, true},
        TextCase{"+5", 5, 5, 5.0F, 5.0, true}, TextCase{"\t\n\r 7", 7, 7, 7.0F, 7.0, true},
        TextCase{"\xC2\xA0\xE3\x80\x80"
                 "12",
                 12, 12, 12.0F, 12.0, true},  // no-break and ideographic spaces
        TextCase{"- 5", 0, 0, 0.0F, 0.0, false}, TextCase{"+-1", 0, 0, 0.0F, 0.0, false},
        TextCase{"", 0, 0, 0.0F, 0.0, false}, TextCase{"   ", 0, 0, 0.0F, 0.0, false},
        TextCase{"abc", 0, 0, 0.0F, 0.0, false}, TextCase{"1,000", 1, 1, 1.0F, 1.0, true},
        TextCase{"0x1A", 0, 0, 0.0F, 0.0, false}, TextCase{"nan", 0, 0, 0.0F, 0.0, false},
        TextCase{"inf", 0, 0, 0.0F, 0.0, false},
        // Fractions and exponents: the integer readers stop at the point.
        TextCase{"3.99", 3, 3, 3.99F, 3.99, true}, TextCase{"-3.99", -3, -3, -3.99F, -3.99, true},
        TextCase{"1e3", 1, 1, 1000.0F, 1000.0, true}, TextCase{"2.5E-2", 2, 2, 0.025F, 0.025, true},
        TextCase{".5", 0, 0, 0.5F, 0.5, false}, TextCase{"5.", 5, 5, 5.0F, 5.0, true},
        TextCase{"1.5e", 1, 1, 1.5F, 1.5, true}, TextCase{"1.5e+x", 1, 1, 1.5F, 1.5, true},
        TextCase{".", 0, 0, 0.0F, 0.0, false}, TextCase{"0.5", 0, 0, 0.5F, 0.5, false},
        TextCase{"7.1 MB", 7, 7, 7.1F, 7.1, true},
        // Out of range: integers saturate, reals go to infinity or zero.
        TextCase{"2147483647", kIntMax, 2147483647LL, 2147483647.0F, 2147483647.0, true},
        TextCase{"2147483648", kIntMax, 2147483648LL, 2147483648.0F, 2147483648.0, true},
        TextCase{"-2147483648", kIntMin, -2147483648LL, -2147483648.0F, -2147483648.0, true},
        TextCase{"-2147483649", kIntMin, -2147483649LL, -2147483649.0F, -2147483649.0, true},
        TextCase{"9223372036854775807", kIntMax, kLongMax, 9223372036854775807.0F, 9223372036854775807.0, true},
        TextCase{"9223372036854775808", kIntMax, kLongMax, 9223372036854775808.0F, 9223372036854775808.0, true},
        TextCase{"-9223372036854775808", kIntMin, kLongMin, -9223372036854775808.0F, -9223372036854775808.0, true},
        TextCase{"-99999999999999999999", kIntMin, kLongMin, -1e20F, -1e20, true},
        TextCase{"1e39", 1, 1, kInf, 1e39, true}, TextCase{"-1e39", -1, -1, -kInf, -1e39, true},
        TextCase{"1e400", 1, 1, kInf, kDoubleInf, true}, TextCase{"1e-50", 1, 1, 0.0F, 1e-50, true},
        TextCase{"1e-99999999999999999999", 1, 1, 0.0F, 0.0, true},
        TextCase{"1e99999999999999999999", 1, 1, kInf, kDoubleInf, true},
        // boolValue: the first character after blanks, one sign and leading zeros.
        TextCase{"YES", 0, 0, 0.0F, 0.0, true}, TextCase{"yes", 0, 0, 0.0F, 0.0, true},
        TextCase{"true", 0, 0, 0.0F, 0.0, true}, TextCase{"True", 0, 0, 0.0F, 0.0, true},
        TextCase{"NO", 0, 0, 0.0F, 0.0, false}, TextCase{"false", 0, 0, 0.0F, 0.0, false},
        TextCase{" -y", 0, 0, 0.0F, 0.0, true}, TextCase{"007", 7, 7, 7.0F, 7.0, true},
        TextCase{"000", 0, 0, 0.0F, 0.0, false}, TextCase{"-0", 0, 0, -0.0F, -0.0, false},
        TextCase{"00x", 0, 0, 0.0F, 0.0, false}, TextCase{"-1", -1, -1, -1.0F, -1.0, true},
        TextCase{"9", 9, 9, 9.0F, 9.0, true}));

TEST(LenientTest, FloatValueIsSinglePrecision) {
    // Read as a float, not as a double: the digits round to the nearest float.
    EXPECT_EQ(lenient::floatValue("8.7"), 8.7F);
    // 8.7 has no exact binary form, so the nearest float widened to double differs from the
    // nearest double.
    EXPECT_NE(static_cast<double>(lenient::floatValue("8.7")), 8.7);
    // A JSON double narrowed to float gives the same float as reading the text.
    EXPECT_EQ(lenient::floatValue(json(8.7)), 8.7F);
    EXPECT_EQ(lenient::doubleValue("8.7"), 8.7);
}

// For JSON numbers, the integer readers truncate toward zero and clamp to each type's range.
// boolValue is true for any non-zero number, and false for zero, NaN, null, objects and arrays.
TEST(LenientTest, NumbersTakeTheirIntegerPartAndSaturate) {
    struct Case {
        json value;
        std::int32_t i;
        std::int64_t l;
        bool b;
    };
    const Case cases[] = {
        {42, 42, 42, true},
        {-7, -7, -7, true},
        {0, 0, 0, false},
        {3.99, 3, 3, true},
        {-3.99, -3, -3, true},
        {0.5, 0, 0, true},  // non-zero is YES, whatever the integer part
        {-0.5, 0, 0, true},
        {0.0, 0, 0, false},
        {1e10, kIntMax, 10000000000LL, true},
        {-1e10, kIntMin, -10000000000LL, true},
        {1e19, kIntMax, kLongMax, true},
        {-1e300, kIntMin, kLongMin, true},
        {9223372036854775807.0, kIntMax, kLongMax, true},  // 2^63 as a double
        {-9223372036854775808.0, kIntMin, kLongMin, true},
        {5000000000LL, kIntMax, 5000000000LL, true},
        {-5000000000LL, kIntMin, -5000000000LL, true},
        {std::numeric_limits<std::uint64_t>::max(), kIntMax, kLongMax, true},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, false},
        {std::numeric_limits<double>::infinity(), kIntMax, kLongMax, true},
        {true, 1, 1, true},
        {false, 0, 0, false},
        {nullptr, 0, 0, false},
        {json::object({{"a", 1}}), 0, 0, false},
        {json::array({1}), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(lenient::intValue(c.value), c.i);
        EXPECT_EQ(lenient::integerValue(c.value), c.l);
        EXPECT_EQ(lenient::longLongValue(c.value), c.l);
        EXPECT_EQ(lenient::boolValue(c.value), c.b);
    }
}

// For the real readers, numbers convert with float overflow going to infinity and underflow going
// to 0. Booleans give 1 or 0. Null, objects and arrays give 0, even an array that holds a number.
TEST(LenientTest, RealsOfNumbersBooleansAndOtherValues) {
    EXPECT_EQ(lenient::floatValue(json(7)), 7.0F);
    EXPECT_EQ(lenient::doubleValue(json(-7)), -7.0);
    EXPECT_EQ(lenient::doubleValue(json(2.25)), 2.25);
    EXPECT_EQ(lenient::floatValue(json(1e300)), kInf);
    EXPECT_EQ(lenient::floatValue(json(-1e300)), -kInf);
    EXPECT_EQ(lenient::floatValue(json(1e-300)), 0.0F);
    EXPECT_EQ(lenient::floatValue(json(true)), 1.0F);
    EXPECT_EQ(lenient::doubleValue(json(false)), 0.0);
    // The largest uint64 widens to its nearest double.
    EXPECT_EQ(lenient::doubleValue(json(18446744073709551615ULL)), 18446744073709551615.0);
    for (const json& v : {json(nullptr), json::object(), json::array({1.5})}) {
        EXPECT_EQ(lenient::floatValue(v), 0.0F);
        EXPECT_EQ(lenient::doubleValue(v), 0.0);
    }
}

// The four field conversions of a catalogue item, read by key.
TEST(LenientTest, ImportFieldConversions) {
    // The item mixes field kinds: numbers, numeric text with trailing junk, floats, booleans, null
    // and an array. Each field is read by the reader its kind would use.
    const json item = json::parse(R"({
        "id": 1234, "rating": "  -12abc", "seasons": 3.7,
        "imdb_rating": 7.3, "imdb_text": "2.5e1 stars",
        "active": 1, "zero_season": false, "active_text": " +0042", "off_text": "0.9",
        "title": "Heat", "poster": null, "year": 2013, "cats": ["3"]
    })");
    // integer
    EXPECT_EQ(lenient::intValue(lenient::member(item, "id")), 1234);
    // The leading blanks and trailing letters are dropped, leaving -12.
    EXPECT_EQ(lenient::intValue(lenient::member(item, "rating")), -12);
    // 3.7 truncates to 3.
    EXPECT_EQ(lenient::intValue(lenient::member(item, "seasons")), 3);
    EXPECT_EQ(lenient::intValue(lenient::member(item, "missing")), 0);
    // An array reads as 0.
    EXPECT_EQ(lenient::intValue(lenient::member(item, "cats")), 0);
    // float
    EXPECT_EQ(lenient::floatValue(lenient::member(item, "imdb_rating")), 7.3F);
    // "2.5e1 stars" reads as 25, and the text after the number is ignored.
    EXPECT_EQ(lenient::floatValue(lenient::member(item, "imdb_text")), 25.0F);
    EXPECT_EQ(lenient::floatValue(lenient::member(item, "missing")), 0.0F);
    // boolean
    EXPECT_TRUE(lenient::boolValue(lenient::member(item, "active")));
    EXPECT_FALSE(lenient::boolValue(lenient::member(item, "zero_season")));
    // After the blank, the sign and the leading zeros, the first character is 4, so the result is
    // true.
    EXPECT_TRUE(lenient::boolValue(lenient::member(item, "active_text")));
    // After the leading zero the '.' makes the text false, although the JSON number 0.5 gives
    // true.
    EXPECT_FALSE(lenient::boolValue(lenient::member(item, "off_text")));
    EXPECT_FALSE(lenient::boolValue(lenient::member(item, "missing")));
    EXPECT_FALSE(lenient::boolValue(lenient::member(item, "poster")));
    // text: strings only; null, numbers and missing keys give nothing
    EXPECT_EQ(lenient::stringValue(lenient::member(item, "title")), "Heat");
    EXPECT_EQ(lenient::stringValue(lenient::member(item, "poster")), std::nullopt);
    EXPECT_EQ(lenient::stringValue(lenient::member(item, "year")), std::nullopt);
    EXPECT_EQ(lenient::stringValue(lenient::member(item, "missing")), std::nullopt);
    // An empty string is still a string and gives an empty value, not nullopt.
    EXPECT_EQ(lenient::stringValue(json("")), std::string());
}

// member reads only objects. An array with a numeric-looking key, a string and null all give null.
TEST(LenientTest, MemberOfSomethingThatIsNoObjectIsNull) {
    EXPECT_TRUE(lenient::member(json::array({1, 2}), "0").is_null());
    EXPECT_TRUE(lenient::member(json("id"), "id").is_null());
    EXPECT_TRUE(lenient::member(json(nullptr), "id").is_null());
    EXPECT_EQ(lenient::member(json{{"id", 5}}, "id"), json(5));
}

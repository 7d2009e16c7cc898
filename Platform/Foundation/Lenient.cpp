/*
 * Converts JSON values and text to integers, floats and booleans without throwing. Typed numbers
 * are clamped or truncated into range, strings are scanned from their start after Unicode white
 * space, and other kinds give zero or false. The scanners scanInteger, scanReal and scanBool serve
 * the text overloads directly and the JSON overloads through integerFromJSON and the type checks
 * in floatValue, doubleValue and boolValue. member and stringValue read objects and strings
 * without failing on a wrong type.
 */
#include "Lenient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

namespace lenient {
namespace {

using json = nlohmann::json;

// Leading white space and line breaks, as NSString skips them (Unicode White_Space).
std::size_t skipWhitespace(std::string_view s) {
    // U8_NEXT takes int32_t lengths, so only the first INT32_MAX bytes are looked at; this limits
    // only how much leading white space can be skipped.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(s.size(), std::numeric_limits<int32_t>::max()));
    int32_t i = 0;
    while (i < length) {
        int32_t next = i;
        UChar32 c = 0;
        U8_NEXT(s.data(), next, length, c);
        // A malformed UTF-8 sequence sets c negative and ends the skip, as any non-white-space
        // character does.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal integer, saturating at the limits of Int.
template <typename Int>
Int scanInteger(std::string_view s) {
    std::size_t i = skipWhitespace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    using U = std::uint64_t;
    // The negative limit is one larger because min's magnitude is max + 1: for int32_t that is
    // 2147483648 against 2147483647.
    const U limit = negative ? static_cast<U>(std::numeric_limits<Int>::max()) + 1
                             : static_cast<U>(std::numeric_limits<Int>::max());
    U magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const U digit = static_cast<U>(s[i] - '0');
        // Checks that magnitude * 10 + digit stays within limit before computing it; once over,
        // later digits are consumed but ignored. For int32_t, "2147483648" reaches its last digit
        // with magnitude 214748364 > (2147483647 - 8) / 10 = 214748363, so it saturates to max.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    if (!negative) return static_cast<Int>(magnitude);
    // min's magnitude cannot be negated as an Int, so "-2147483648" for int32_t, whose magnitude
    // equals limit, returns min directly.
    if (magnitude == limit) return std::numeric_limits<Int>::min();
    return -static_cast<Int>(magnitude);
}

// Leading decimal number: sign, digits, '.', digits, exponent. No digits give 0;
// overflow gives an infinity, underflow zero.
template <typename Real>
Real scanReal(std::string_view s) {
    std::size_t i = skipWhitespace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The sign is consumed above and applied at the end, since from_chars rejects a leading '+';
    // from_chars sees the text from here on.
    const std::size_t start = i;
    std::size_t digits = 0;
    // Decimal exponent of the first significant digit, for out-of-range results.
    long long magnitude = 0;
    bool significant = false;
    // magnitude counts the integer digits after the first nonzero one, so "123" ends at 2, the
    // exponent of 1.23e2.
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
        if (significant) {
            ++magnitude;
        } else if (s[i] != '0') {
            significant = true;
        }
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i, ++digits) {
            // Before any nonzero digit, each fraction digit moves the exponent down one: "0.005"
            // gives -3, the exponent of 5e-3.
            if (!significant) {
                --magnitude;
                if (s[i] != '0') significant = true;
            }
        }
    }
    // A bare sign or "." with no digits gives 0 before from_chars sees it.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            negativeExponent = s[j] == '-';
            ++j;
        }
        // An 'e' with no digits after it is not part of the number, so i stays before it and "12e"
        // reads as 12.
        if (j < s.size() && isDigit(s[j])) {
            long long exponent = 0;
            for (; j < s.size() && isDigit(s[j]); ++j) {
                // Accumulation stops past a billion so the exponent cannot overflow long long;
                // only the sign of magnitude matters once from_chars reports out of range.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[j] - '0');
            }
            magnitude += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    Real value = 0;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
    (void)end;
    // magnitude picks the direction of an out-of-range result: "1e400" has magnitude 400 and gives
    // infinity, "1e-400" has -400 and gives 0.
    if (ec == std::errc::result_out_of_range) {
        value = magnitude >= 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// NSString boolValue: after white space, one sign and leading zeros, the
// first character decides.
bool scanBool(std::string_view s) {
    std::size_t i = skipWhitespace(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    // "  -007x" skips to '7' and is true; "0", "000" and "-" reach the end and are false.
    if (i >= s.size()) return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Integer part of a double, saturating; NaN gives 0.
template <typename Int>
Int truncateDouble(double d) {
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // max is 2^k - 1, which need not be exact as a double, so the bound is max + 1, exact as a
    // power of two, tested with >=.
    const double upper = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;  // a power of two
    const double lower = static_cast<double>(std::numeric_limits<Int>::min());
    if (t >= upper) return std::numeric_limits<Int>::max();
    // min is -2^k and exact as a double, so anything not below it fits the cast.
    if (t < lower) return std::numeric_limits<Int>::min();
    return static_cast<Int>(t);
}

// Narrows an int64_t into Int, saturating at its limits; for int64_t itself it changes nothing.
template <typename Int>
Int clampInteger(std::int64_t i) {
    if (i > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(i);
}

template <typename Int>
Int integerFromJSON(const json& v) {
    switch (v.type()) {
        case json::value_t::number_integer:
            return clampInteger<Int>(v.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            // Compared as uint64_t so values above Int's max saturate instead of wrapping to
            // negatives.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
            return static_cast<Int>(u);
        }
        case json::value_t::number_float:
            return truncateDouble<Int>(v.get<double>());
        case json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case json::value_t::string:
            return scanInteger<Int>(v.get_ref<const std::string&>());
        default:
            return 0;
    }
}

}  // namespace

std::int32_t intValue(const json& v) { return integerFromJSON<std::int32_t>(v); }
// integerValue and longLongValue share the same 64-bit conversion.
std::int64_t integerValue(const json& v) { return integerFromJSON<std::int64_t>(v); }
std::int64_t longLongValue(const json& v) { return integerFromJSON<std::int64_t>(v); }

// Doubles beyond float's range become signed infinities explicitly rather than through the
// narrowing cast; NaN stays NaN.
float floatValue(const json& v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
            return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(d);
    }
    // is_number_integer() holds for unsigned numbers too.
    if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
    // Reached only for signed integers, since unsigned ones were taken above.
    if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
    if (v.is_boolean()) return v.get<bool>() ? 1.0F : 0.0F;
    if (v.is_string()) return scanReal<float>(v.get_ref<const std::string&>());
    return 0;
}

double doubleValue(const json& v) {
    if (v.is_number_float()) return v.get<double>();
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) return scanReal<double>(v.get_ref<const std::string&>());
    return 0;
}

bool boolValue(const json& v) {
    switch (v.type()) {
        case json::value_t::boolean:
            return v.get<bool>();
        case json::value_t::number_integer:
            return v.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned:
            return v.get<std::uint64_t>() != 0;
        // NaN counts as false, as do 0 and -0.
        case json::value_t::number_float: {
            const double d = v.get<double>();
            return !std::isnan(d) && d != 0;
        }
        case json::value_t::string:
            return scanBool(v.get_ref<const std::string&>());
        default:
            return false;
    }
}

std::int32_t intValue(std::string_view s) { return scanInteger<std::int32_t>(s); }
std::int64_t integerValue(std::string_view s) { return scanInteger<std::int64_t>(s); }
std::int64_t longLongValue(std::string_view s) { return scanInteger<std::int64_t>(s); }
float floatValue(std::string_view s) { return scanReal<float>(s); }
double doubleValue(std::string_view s) { return scanReal<double>(s); }
bool boolValue(std::string_view s) { return scanBool(s); }

std::optional<std::string> stringValue(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

// A static null stands in for non-objects and missing keys, so the returned reference is always
// valid and outlives the call.
const json& member(const json& v, std::string_view key) {
    static const json null;
    if (!v.is_object()) return null;
    const auto it = v.find(key);
    return it == v.end() ? null : *it;
}

}  // namespace lenient

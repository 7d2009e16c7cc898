/*
 * Trims Unicode white space from both ends of UTF-8 text by walking code points with ICU, and
 * strips phone punctuation from a number.
 */
#include "Categories/NSString+Trimming.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

std::string cleanString(std::string_view string) {
    // ICU indexes with int32_t; texts of 2 GB do not occur here.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(string.size(), std::numeric_limits<int32_t>::max()));
    const char* s = string.data();

    // White_Space is exactly the white space and newline set: Z*, U+0009-U+000D and U+0085.
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        // U8_NEXT moves next past one code point; an ill-formed sequence gives a negative c, which
        // stops the trim there, so invalid bytes are kept.
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV steps backwards but never below start, so the two scans cannot cross.
        U8_PREV(s, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(string.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string cleanString(const nlohmann::json& value) {
    // Numbers, nulls and containers give the empty string, not their serialised text.
    if (!value.is_string()) return {};
    return cleanString(std::string_view(value.get_ref<const std::string&>()));
}

std::string phoneNumberString(std::string_view string) {
    std::string result(string);
    // Each character is removed everywhere, not only at the ends: "+1 (555) 123" becomes
    // "1555123".
    for (const char c : {'+', ' ', '(', '*', ')'}) {
        result.erase(std::remove(result.begin(), result.end(), c), result.end());
    }
    return result;
}

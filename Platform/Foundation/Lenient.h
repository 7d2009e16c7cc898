#pragma once
// Lenient conversions with the Objective-C rules of intValue, integerValue,
// longLongValue, floatValue, doubleValue and boolValue on numbers and strings.
// Anything that is neither (null, object, array, missing) converts to 0 / NO.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lenient {

std::int32_t intValue(const nlohmann::json& v);
std::int64_t integerValue(const nlohmann::json& v);
std::int64_t longLongValue(const nlohmann::json& v);
float floatValue(const nlohmann::json& v);
double doubleValue(const nlohmann::json& v);
bool boolValue(const nlohmann::json& v);

// The same rules on text.
std::int32_t intValue(std::string_view s);
std::int64_t integerValue(std::string_view s);
std::int64_t longLongValue(std::string_view s);
float floatValue(std::string_view s);
double doubleValue(std::string_view s);
bool boolValue(std::string_view s);

// A std::string or a literal would convert to both string_view and json.
inline std::int32_t intValue(const std::string& s) { return intValue(std::string_view(s)); }
inline std::int32_t intValue(const char* s) { return intValue(std::string_view(s ? s : "")); }
inline std::int64_t integerValue(const std::string& s) { return integerValue(std::string_view(s)); }
inline std::int64_t integerValue(const char* s) { return integerValue(std::string_view(s ? s : "")); }
inline std::int64_t longLongValue(const std::string& s) { return longLongValue(std::string_view(s)); }
inline std::int64_t longLongValue(const char* s) { return longLongValue(std::string_view(s ? s : "")); }
inline float floatValue(const std::string& s) { return floatValue(std::string_view(s)); }
inline float floatValue(const char* s) { return floatValue(std::string_view(s ? s : "")); }
inline double doubleValue(const std::string& s) { return doubleValue(std::string_view(s)); }
inline double doubleValue(const char* s) { return doubleValue(std::string_view(s ? s : "")); }
inline bool boolValue(const std::string& s) { return boolValue(std::string_view(s)); }
inline bool boolValue(const char* s) { return boolValue(std::string_view(s ? s : "")); }

// The string when v is a string, else nothing.
std::optional<std::string> stringValue(const nlohmann::json& v);
// Member of an object, or null when v is not an object or lacks the key.
const nlohmann::json& member(const nlohmann::json& v, std::string_view key);

}  // namespace lenient

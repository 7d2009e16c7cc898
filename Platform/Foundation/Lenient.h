#pragma once
// Lenient conversions with the Objective-C rules of intValue, integerValue,
// longLongValue, floatValue, doubleValue and boolValue on numbers and strings.
// Anything that is neither (null, object, array, missing) converts to 0 / NO.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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
float floatValue(std::string_view s);
double doubleValue(std::string_view s);
bool boolValue(std::string_view s);

// The string when v is a string, else nothing.
std::optional<std::string> stringValue(const nlohmann::json& v);
// Member of an object, or null when v is not an object or lacks the key.
const nlohmann::json& member(const nlohmann::json& v, std::string_view key);

}  // namespace lenient

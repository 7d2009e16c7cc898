#pragma once
// JSON reading for documents from outside and files of the bundle.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Deepest nesting of arrays and objects a document may have: nothing we read
// nests this far, and writing, comparing and converting values recurse once
// per level. Formats that wrap a value in one more container (the preferences
// file, keyed archives) take one level more.
inline constexpr std::size_t kJSONMaxDepth = 512;

// Parses text allowing fragments ("42", "\"x\"", "null"). Empty or malformed
// text, or text nesting deeper than maxDepth, answers nothing; it never throws.
std::optional<nlohmann::json> JSONValueFromText(std::string_view text, std::size_t maxDepth = kJSONMaxDepth);
// Serialises a value; never throws (invalid UTF-8 is replaced).
std::string JSONStringFromValue(const nlohmann::json& value);

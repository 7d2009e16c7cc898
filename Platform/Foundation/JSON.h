#pragma once
// JSON reading for documents from outside and files of the bundle.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Deepest nesting of arrays and objects a document may have: nothing we read
// nests this far, and writing, comparing and converting values recurse once
// per level. Formats that wrap a value in one more container (the preferences
// file, keyed archives) take one level more.
inline constexpr std::size_t kJSONMaxDepth = 512;

// Parses text allowing fragments ("42", "\"x\"", "null"). Empty or malformed
// text, or text nesting deeper than maxDepth, answers nothing; it never throws.
std::optional<nlohmann::json> JSONValueFromText(std::string_view text, std::size_t maxDepth = kJSONMaxDepth);
// Reads a JSON array's text one element at a time: each element is built,
// handed to `each` (which may move it away) and dropped before the next one
// is read, so a long list never exists whole in memory. Accepts exactly the
// texts JSONValueFromText reads as an array. Answers false when the text is
// not such an array, after handing on the elements before the fault, or when
// `each` answered false to stop early.
bool JSONForEachArrayElement(std::string_view text, const std::function<bool(nlohmann::json& element)>& each,
                             std::size_t maxDepth = kJSONMaxDepth);
// Serialises a value; never throws (invalid UTF-8 is replaced).
std::string JSONStringFromValue(const nlohmann::json& value);

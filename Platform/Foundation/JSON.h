#pragma once
// JSON reading for documents from outside and files of the bundle.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Parses text allowing fragments ("42", "\"x\"", "null"). Empty or malformed
// text answers nothing; it never throws.
std::optional<nlohmann::json> JSONValueFromText(std::string_view text);
// Serialises a value; never throws (invalid UTF-8 is replaced).
std::string JSONStringFromValue(const nlohmann::json& value);

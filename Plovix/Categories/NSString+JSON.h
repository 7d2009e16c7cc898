#pragma once
// JSON decoding of a text.
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The decoded value (object, array, string, number, boolean or null); nothing
// for an empty or malformed text.
std::optional<nlohmann::json> JSONValue(std::string_view string);

#pragma once
// Property list <-> JSON conversion shared by the user defaults and the bundle.
// Dates and data, which JSON lacks, travel as tagged objects:
// {"$date": seconds since 1970} and {"$data": "<base64>"}.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace detail {

// XML or binary property list text to JSON; nothing when it does not parse.
std::optional<nlohmann::json> JSONFromPlist(std::string_view bytes);
// A value as XML property list text; nothing when the root has no plist form
// (null). Nulls inside arrays and dictionaries are left out.
std::optional<std::string> XMLPlistFromJSON(const nlohmann::json& value);

nlohmann::json taggedDate(double secondsSince1970);
nlohmann::json taggedData(std::string_view bytes);
// The tagged value's content, or nothing when v is not that tag.
std::optional<double> untagDate(const nlohmann::json& v);
std::optional<std::string> untagData(const nlohmann::json& v);

std::string base64Encode(std::string_view bytes);
// Nothing for text that is not base64 (white space is skipped).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace detail

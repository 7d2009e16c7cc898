#pragma once
// Clean-up of texts from the server and from the user.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Without white space and line breaks at both ends.
std::string cleanString(std::string_view string);
// The same for a decoded value; anything but a string gives the empty string.
std::string cleanString(const nlohmann::json& value);
// A std::string or a literal would convert to both string_view and json.
inline std::string cleanString(const std::string& string) { return cleanString(std::string_view(string)); }
inline std::string cleanString(const char* string) { return cleanString(std::string_view(string ? string : "")); }

// Without "+", " ", "(", "*" and ")".
std::string phoneNumberString(std::string_view string);

#pragma once
// Reading property lists (XML or binary) as JSON values: arrays, dictionaries,
// strings, numbers, booleans; dates and data as PlistJSON's tagged objects.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class NSPropertyListSerialization {
public:
    // Nothing when the bytes are no property list.
    static std::optional<nlohmann::json> propertyListWithData(std::string_view bytes);
    // Nothing when the file is missing, unreadable or no property list.
    static std::optional<nlohmann::json> propertyListWithContentsOfFile(const std::string& path);
};

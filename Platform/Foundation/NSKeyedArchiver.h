#pragma once
// Keyed archiving of the application's lists: a stable JSON encoding stored as
// data in the user defaults. Classes encode themselves to a JSON value.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class NSKeyedArchiver {
public:
    static std::string archivedDataWithRootObject(const nlohmann::json& root);
};

class NSKeyedUnarchiver {
public:
    // Nothing for corrupt, truncated or foreign data; never throws.
    static std::optional<nlohmann::json> unarchiveObjectWithData(const std::string& data);
};

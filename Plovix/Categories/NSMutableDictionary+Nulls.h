#pragma once
// A dictionary setter that skips absent values.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Stores the object under the key only when both are present; a JSON null is
// a present object. A dictionary that is neither an object nor null is left alone.
void setObjectIfNotNil(nlohmann::json& dictionary, const std::optional<nlohmann::json>& object,
                       const std::optional<std::string>& key);

/*
 * Stores a value under a key in a JSON dictionary only when both the value and the key are given.
 */
#include "Categories/NSMutableDictionary+Nulls.h"

#include <nlohmann/json.hpp>

void setObjectIfNotNil(nlohmann::json& dictionary, const std::optional<nlohmann::json>& object,
                       const std::optional<std::string>& key) {
    if (!object || !key) return;
    // A null passes because nlohmann's operator[] turns it into an object; an array or scalar
    // would throw.
    if (!dictionary.is_object() && !dictionary.is_null()) return;
    dictionary[*key] = *object;
}

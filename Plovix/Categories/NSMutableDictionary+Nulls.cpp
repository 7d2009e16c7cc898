#include "Categories/NSMutableDictionary+Nulls.h"

void setObjectIfNotNil(nlohmann::json& dictionary, const std::optional<nlohmann::json>& object,
                       const std::optional<std::string>& key) {
    if (!object || !key) return;
    if (!dictionary.is_object() && !dictionary.is_null()) return;
    dictionary[*key] = *object;
}

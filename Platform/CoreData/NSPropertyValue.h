#pragma once
// One stored value as the store and the predicates see it: nothing (nil), an
// integer (integers and booleans), a real (floats, doubles and dates as
// seconds since 1970), a text, or the identity of a related object.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "NSManagedObjectID.h"

using NSPropertyValue = std::variant<std::monostate, std::int64_t, double, std::string, NSManagedObjectID>;

inline bool isNil(const NSPropertyValue& v) { return std::holds_alternative<std::monostate>(v); }

inline std::optional<double> numberValue(const NSPropertyValue& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

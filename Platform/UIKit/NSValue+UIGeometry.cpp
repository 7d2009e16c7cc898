/*
 * Converts rectangles to and from JSON objects keyed x, y, width and height; a missing or
 * non-numeric key reads as 0, so {"x":5} gives (5, 0, 0, 0).
 */
#include "NSValue+UIGeometry.h"

#include <nlohmann/json.hpp>

nlohmann::json NSValueWithCGRect(CGRect r) {
    return {{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

CGRect CGRectFromNSValue(const nlohmann::json& v) {
    if (!v.is_object()) return CGRectZero;
    auto num = [&](const char* k) {
        auto it = v.find(k);
        return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    return CGRectMake(num("x"), num("y"), num("width"), num("height"));
}

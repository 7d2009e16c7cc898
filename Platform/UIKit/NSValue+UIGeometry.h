#pragma once
// Rectangles travel in notification user-info dictionaries as
// {"x":..,"y":..,"width":..,"height":..} (the NSValue of a CGRect).
#include <nlohmann/json_fwd.hpp>

#include "CGGeometry.h"

nlohmann::json NSValueWithCGRect(CGRect r);
CGRect CGRectFromNSValue(const nlohmann::json& v);  // CGRectZero for anything else

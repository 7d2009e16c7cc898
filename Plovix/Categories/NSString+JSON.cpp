/*
 * Forwards the text unchanged to the shared JSON decoder.
 */
#include "Categories/NSString+JSON.h"

#include <nlohmann/json.hpp>

#include "Foundation/JSON.h"

std::optional<nlohmann::json> JSONValue(std::string_view string) { return JSONValueFromText(string); }

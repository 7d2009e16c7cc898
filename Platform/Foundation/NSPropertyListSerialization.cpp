#include "NSPropertyListSerialization.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PlistJSON.h"

std::optional<nlohmann::json> NSPropertyListSerialization::propertyListWithData(std::string_view bytes) {
    return detail::JSONFromPlist(bytes);
}

std::optional<nlohmann::json> NSPropertyListSerialization::propertyListWithContentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return propertyListWithData(bytes.str());
}

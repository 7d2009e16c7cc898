/*
 * Parses property-list bytes with PlistJSON's converter; the file form reads the file through the
 * default file manager first and yields nothing when that read fails.
 */
#include "NSPropertyListSerialization.h"

#include <nlohmann/json.hpp>

#include "NSFileManager.h"
#include "PlistJSON.h"

std::optional<nlohmann::json> NSPropertyListSerialization::propertyListWithData(std::string_view bytes) {
    return detail::JSONFromPlist(bytes);
}

std::optional<nlohmann::json> NSPropertyListSerialization::propertyListWithContentsOfFile(const std::string& path) {
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    return propertyListWithData(*bytes);
}

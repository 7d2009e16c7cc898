#include "NSKeyedArchiver.h"

#include <nlohmann/json.hpp>

#include "JSON.h"

namespace {

constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kVersionKey = "$version";
constexpr const char* kTopKey = "$top";
constexpr const char* kArchiverName = "PlovixKeyedArchiver";
constexpr int kVersion = 1;

}  // namespace

std::string NSKeyedArchiver::archivedDataWithRootObject(const nlohmann::json& root) {
    nlohmann::json envelope = {{kArchiverKey, kArchiverName}, {kVersionKey, kVersion}, {kTopKey, root}};
    // Invalid UTF-8 in a string is replaced rather than thrown on.
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> NSKeyedUnarchiver::unarchiveObjectWithData(const std::string& data) {
    try {
        // The envelope is one level around a root that may nest as deep as any document.
        auto parsed = JSONValueFromText(data, kJSONMaxDepth + 1);
        if (!parsed || !parsed->is_object()) return std::nullopt;
        auto& envelope = *parsed;
        auto archiver = envelope.find(kArchiverKey);
        auto version = envelope.find(kVersionKey);
        auto top = envelope.find(kTopKey);
        if (archiver == envelope.end() || *archiver != kArchiverName) return std::nullopt;
        if (version == envelope.end() || !version->is_number_integer() || version->get<std::int64_t>() != kVersion) {
            return std::nullopt;
        }
        if (top == envelope.end()) return std::nullopt;
        return std::move(*top);
    } catch (...) {
        // Parsing without exceptions can still fail on memory.
        return std::nullopt;
    }
}

#include "JSON.h"

#include <cstddef>

namespace {

bool nestsTooDeep(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

std::optional<nlohmann::json> JSONValueFromText(std::string_view text, std::size_t maxDepth) {
    // The parser takes a zero byte for the end of the input; JSON allows none anywhere.
    if (text.empty() || text.find('\0') != std::string_view::npos || nestsTooDeep(text, maxDepth)) return std::nullopt;
    try {
        // No callback, no exceptions: a malformed text comes back discarded.
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        // Out of memory is the only thing left that can throw here.
        return std::nullopt;
    }
}

std::string JSONStringFromValue(const nlohmann::json& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

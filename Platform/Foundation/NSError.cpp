/*
 * Reads and writes the error's userInfo dictionary. The description falls back to the domain and
 * code, and the underlying POSIX error is stored as a nested {domain, code} object under
 * NSUnderlyingErrorKey.
 */
#include "NSError.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

std::string NSError::localizedDescription() const {
    if (userInfo.is_object()) {
        auto it = userInfo.find(NSLocalizedDescriptionKey);
        if (it != userInfo.end() && it->is_string()) return it->get<std::string>();
    }
    // For example, domain NSURLErrorDomain with code -1001 gives "NSURLErrorDomain error -1001".
    return fmt::format("{} error {}", domain, code);
}

std::optional<int> NSError::underlyingPOSIXError() const {
    if (!userInfo.is_object()) return std::nullopt;
    const auto under = userInfo.find(NSUnderlyingErrorKey);
    if (under == userInfo.end() || !under->is_object()) return std::nullopt;
    const auto domain = under->find("domain"), code = under->find("code");
    // Only an integer code under the POSIX domain counts; any other shape answers nothing.
    if (domain == under->end() || *domain != NSPOSIXErrorDomain || code == under->end() || !code->is_number_integer())
        return std::nullopt;
    return code->get<int>();
}

void NSError::setUnderlyingPOSIXError(int error) {
    // A userInfo that is not an object is replaced, losing whatever it held.
    if (!userInfo.is_object()) userInfo = nlohmann::json::object();
    userInfo[NSUnderlyingErrorKey] = {{"domain", NSPOSIXErrorDomain}, {"code", error}};
}

/*
 * Holds a process-wide server override behind a mutex and rewrites catalogue addresses onto it,
 * taking scheme, host and port from the override and path and query from the address.
 */
#include "Constants/ServerConstants.h"

#include <mutex>

#include "Constants/EnvironmentSettings.h"
#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"

namespace {

std::mutex gServerConstantsMutex;
std::optional<std::string> gOverride;
// Clears the set override whenever global state is reset at the Settings stage.
const GlobalStateReset kServerOverrideReset(ResetStage::Settings, [] {
    std::lock_guard lock(gServerConstantsMutex);
    gOverride.reset();
});

std::string origin(const URLParts& parts) {
    std::string out = parts.scheme + "://" + parts.host;
    if (parts.port) out += ":" + std::to_string(*parts.port);
    return out;
}

}  // namespace

bool setServerOverride(std::optional<std::string> url) {
    if (url && !URLIsHTTP(*url)) return false;
    std::lock_guard lock(gServerConstantsMutex);
    gOverride = std::move(url);
    return true;
}

std::optional<std::string> serverOverride() {
    {
        std::lock_guard lock(gServerConstantsMutex);
        if (gOverride) return gOverride;
    }
    // Read outside the lock; a variable that is not an http(s) address is ignored on every call.
    if (auto env = environmentSetting(EnvironmentSetting::Server); env && URLIsHTTP(*env)) return env;
    return std::nullopt;
}

std::string effectiveServerAddress(std::string_view address) {
    auto override = serverOverride();
    if (!override) return std::string(address);
    auto server = URLParse(*override);
    auto target = URLParse(address);
    if (!server || !target) return std::string(address);
    std::string out = origin(*server);
    // "http://host" has no path of its own; keep it that way.
    const auto authority = address.find("://");
    const bool hasPath =
        authority != std::string_view::npos && address.find('/', authority + 3) != std::string_view::npos;
    if (hasPath) out += target->path;
    if (!target->query.empty()) out += "?" + target->query;
    return out;
}

#include "Managers/SettingsManager.h"

#include <mutex>

#include "Foundation/Lenient.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/VersionAnalyzer.h"
#include "Network/URLUtilities.h"

namespace {
std::mutex gHandlerMutex;
std::function<void()> gNotificationsSyncHandler;
// Set by the launch, gone with the application.
const GlobalStateReset kNotificationsSyncHandlerReset(ResetStage::State, [] {
    std::lock_guard lock(gHandlerMutex);
    gNotificationsSyncHandler = nullptr;
});
}  // namespace

std::shared_ptr<SettingsManager> SettingsManager::shared() { return SharedInstance<SettingsManager>::get(); }

SettingsManager::SettingsManager() : _versionAnalyzer(std::make_shared<VersionAnalyzer>()) {
    auto stored = NSUserDefaults::standardUserDefaults().objectForKey(kSettingsStoreKey);
    if (stored.is_object()) _settings = std::move(stored);
}

bool SettingsManager::settingsRecived() {
    return NSUserDefaults::standardUserDefaults().objectForKey(kSettingsStoreKey).is_object();
}

bool SettingsManager::isAcceptableServerRoot(const nlohmann::json& settings) {
    auto root = lenient::stringValue(lenient::member(settings, kServerURLKey));
    return root && URLIsHTTP(*root);
}

nlohmann::json SettingsManager::removingNulls(const nlohmann::json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [k, v] : value.items()) {
            if (!v.is_null()) out[k] = removingNulls(v);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& v : value) {
            if (!v.is_null()) out.push_back(removingNulls(v));
        }
        return out;
    }
    return value;
}

void SettingsManager::saveAndApplySettings(const nlohmann::json& settings, std::function<void(bool)> completionBlock) {
    if (!settings.is_object() || !isAcceptableServerRoot(settings)) {
        if (completionBlock) completionBlock(false);
        return;
    }
    _settings = removingNulls(settings);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(_settings, kSettingsStoreKey);
    defaults.synchronize();

    std::function<void()> syncAlerts;
    {
        std::lock_guard lock(gHandlerMutex);
        syncAlerts = gNotificationsSyncHandler;
    }
    if (syncAlerts) syncAlerts();

    _versionAnalyzer->analyzeServerVersion(lenient::member(_settings, "version"));
    if (completionBlock) completionBlock(true);
}

std::optional<std::string> SettingsManager::settingsServerURL() const {
    auto root = lenient::stringValue(lenient::member(_settings, kServerURLKey));
    // A stored root from an older run is held to the same rule as a new one.
    if (!root || !URLIsHTTP(*root)) return std::nullopt;
    return root;
}

bool SettingsManager::boolForKey(std::string_view key) const {
    return lenient::boolValue(lenient::member(_settings, key));
}

double SettingsManager::doubleForKey(std::string_view key) const {
    return lenient::doubleValue(lenient::member(_settings, key));
}

std::optional<std::string> SettingsManager::stringForKey(std::string_view key) const {
    return lenient::stringValue(lenient::member(_settings, key));
}

void SettingsManager::setNotificationsSyncHandler(std::function<void()> handler) {
    std::lock_guard lock(gHandlerMutex);
    gNotificationsSyncHandler = std::move(handler);
}

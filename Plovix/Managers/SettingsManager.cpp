/*
 * Keeps the init-settings document: the constructor loads the stored copy, saveAndApplySettings
 * checks a new one's server root, strips its nulls, stores it, then runs the sync handler and the
 * version analyzer. The readers use the in-memory copy, and settingsServerURL rechecks the root on
 * each call. The sync handler is one file-wide function behind a mutex.
 */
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

// Every path is joined to the root as text, so the root must be a URL as it
// stands: no blanks, controls, non-ASCII bytes or characters that need
// escaping, and no fragment, which would swallow the path.
bool isUsableServerRoot(const std::string& root) {
    if (root.size() > kMaxServerRootLength) return false;
    for (unsigned char c : root) {
        // Bytes up to 0x20 are the controls and the blank, and 0x7F and above are DEL and every
        // non-ASCII byte, so a root holding a space or an accented letter fails here.
        if (c <= 0x20 || c >= 0x7F) return false;
        if (std::string_view("\"<>\\^`{|}#").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return URLIsHTTP(root);
}
}  // namespace

std::shared_ptr<SettingsManager> SettingsManager::shared() { return SharedInstance<SettingsManager>::get(); }

SettingsManager::SettingsManager() : _versionAnalyzer(std::make_shared<VersionAnalyzer>()) {
    // With nothing stored, _settings keeps its default JSON value, which is null.
    if (auto stored = NSUserDefaults::standardUserDefaults().dictionaryForKey(kSettingsStoreKey))
        _settings = std::move(*stored);
}

bool SettingsManager::settingsRecived() {
    // Looks at the stored copy, not at _settings, and says nothing of whether its root still
    // passes the check.
    return NSUserDefaults::standardUserDefaults().dictionaryForKey(kSettingsStoreKey).has_value();
}

bool SettingsManager::isAcceptableServerRoot(const nlohmann::json& settings) {
    auto root = lenient::stringValue(lenient::member(settings, kServerURLKey));
    return root && isUsableServerRoot(*root);
}

// Recurses through objects and arrays: [1, null, 2] becomes [1, 2], so later indices shift, and
// {"a": null} becomes an empty object rather than vanishing. Scalars, and a null at the top, come
// back unchanged.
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
    // A refused document leaves both the memory copy and the stored one as they were.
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
        // Copied under the lock and called after it is released, so a handler that itself calls
        // setNotificationsSyncHandler does not block on the non-recursive mutex.
        syncAlerts = gNotificationsSyncHandler;
    }
    if (syncAlerts) syncAlerts();

    // Reads "version" from the stripped copy, so a null version arrives as a missing member.
    _versionAnalyzer->analyzeServerVersion(lenient::member(_settings, "version"));
    if (completionBlock) completionBlock(true);
}

std::optional<std::string> SettingsManager::settingsServerURL() const {
    auto root = lenient::stringValue(lenient::member(_settings, kServerURLKey));
    // A stored root from an older run is held to the same rule as a new one.
    if (!root || !isUsableServerRoot(*root)) return std::nullopt;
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

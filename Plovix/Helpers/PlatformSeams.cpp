/*
 * Supplies device facts and preferred languages through replaceable providers. A setter stores a
 * std::function under a mutex, and the getter copies it out under the lock, then calls it. With no
 * provider set, the getter falls back to the platform. A reset hook clears both providers, and
 * openURLOutsideApplication passes on only addresses that URLIsHTTP accepts.
 */
#include "Helpers/PlatformSeams.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/NSLocale.h"
#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

namespace {

std::mutex gPlatformSeamsMutex;
std::function<DeviceFacts()> gDeviceFacts;
std::function<std::vector<std::string>()> gLanguages;
const GlobalStateReset kPlatformSeamsReset(ResetStage::Settings, [] {
    std::lock_guard lock(gPlatformSeamsMutex);
    gDeviceFacts = nullptr;
    gLanguages = nullptr;
});

DeviceFacts platformDeviceFacts() {
    DeviceFacts facts;
    auto device = UIDevice::currentDevice();
    facts.model = device->model();
    facts.systemVersion = device->systemVersion();
    auto screen = UIScreen::mainScreen();
    // With no main screen, or one without scale support, the scale is reported as 0.
    facts.scale = screen && screen->respondsToScale() ? static_cast<double>(screen->scale()) : 0.0;
    facts.uniqueDeviceIdentifier = uniqueDeviceIdentifier(*device);
    return facts;
}

}  // namespace

DeviceFacts currentDeviceFacts() {
    std::function<DeviceFacts()> provider;
    {
        std::lock_guard lock(gPlatformSeamsMutex);
        // The provider is called after the lock is released, so a provider that itself calls a
        // setter does not block on the mutex.
        provider = gDeviceFacts;
    }
    return provider ? provider() : platformDeviceFacts();
}

void setDeviceFactsProvider(std::function<DeviceFacts()> provider) {
    std::lock_guard lock(gPlatformSeamsMutex);
    gDeviceFacts = std::move(provider);
}

std::vector<std::string> preferredLanguages() {
    std::function<std::vector<std::string>()> provider;
    {
        std::lock_guard lock(gPlatformSeamsMutex);
        provider = gLanguages;
    }
    if (provider) return provider();
    std::vector<std::string> languages;
    // LANGUAGE is a colon-separated list. For example, "pt_BR:C:en" yields "pt-BR" and "en": empty
    // entries, "C" and "POSIX" are skipped and underscores become hyphens.
    if (const char* env = std::getenv("LANGUAGE")) {
        std::stringstream list(env);
        std::string item;
        while (std::getline(list, item, ':')) {
            if (item.empty() || item == "C" || item == "POSIX") continue;
            for (auto& c : item) {
                if (c == '_') c = '-';
            }
            languages.push_back(item);
        }
    }
    // When the variable is unset or yields nothing, the locale's preferred language is used, so
    // the list always has at least one entry.
    if (languages.empty()) languages.push_back(NSLocale::preferredLanguage());
    return languages;
}

void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider) {
    std::lock_guard lock(gPlatformSeamsMutex);
    gLanguages = std::move(provider);
}

bool openURLOutsideApplication(const std::string& url) {
    // An address that URLIsHTTP rejects returns false without reaching the application.
    if (!URLIsHTTP(url)) return false;
    return UIApplication::sharedApplication()->openURL(url);
}

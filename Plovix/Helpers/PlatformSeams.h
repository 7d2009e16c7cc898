#pragma once
// The platform facts the server client sends and the opener of outside
// addresses, each reached through one function so tests can pin them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DeviceFacts {
    std::string model;
    std::string systemVersion;
    // 0 when the screen reports none.
    double scale = 0;
    std::optional<std::string> uniqueDeviceIdentifier;
};

// By default: the current UIDevice, the main UIScreen and the device identifier.
DeviceFacts currentDeviceFacts();
// nullptr restores the default.
void setDeviceFactsProvider(std::function<DeviceFacts()> provider);

// The device's preferred languages, most preferred first: $LANGUAGE
// ("de:en"), else the current locale's language.
std::vector<std::string> preferredLanguages();
void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider);

// Opens an address outside the application through UIApplication; anything
// but an http or https address with a host is refused before it gets there.
bool openURLOutsideApplication(const std::string& url);

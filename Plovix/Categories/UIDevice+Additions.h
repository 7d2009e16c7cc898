#pragma once
// UIDevice(Additions): the device questions every device branch asks, the
// device identifier sent with rating pings, the hardware address it is made
// from, and the device's IP addresses.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "UIKit/UIDevice.h"

// Where a device without a readable hardware address keeps its random
// identifier, made once per install.
inline constexpr std::string_view kDeviceIdentifierFallbackKey = "kDeviceIdentifierFallbackKey";

// +isIPad, +isRetina, +isIPhone5 (the current device and main screen).
bool isIPad();
bool isIPad(const UIDevice& device);
bool isRetina();
bool isIPhone5();

// -uniqueDeviceIdentifier: 32 lower-case hexadecimal digits.
std::string uniqueDeviceIdentifier(const UIDevice& device);
// -macaddress: "00:1A:2B:3C:4D:5E" of the interface "en0"; nothing on any failure.
std::optional<std::string> macaddress(const UIDevice& device);
// +getIPAddresses: "<interface>/ipv4" or "/ipv6" to the address text; nothing when empty.
std::optional<std::map<std::string, std::string>> getIPAddresses();
// +globalIPAddress: the preferred address, or "0.0.0.0".
std::string globalIPAddress();

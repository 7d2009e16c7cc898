/*
 * Answers device questions (pad idiom, a screen scale above 1, a 568-point screen height) and
 * builds a device identifier. The identifier is the MD5 of the en0 hardware address plus the
 * bundle identifier; without an address, a random per-install value kept in user defaults takes
 * the address's place. Interface addresses are gathered into a table keyed by interface and
 * family, and one preferred address is picked from it.
 */
#include "UIDevice+Additions.h"

#include <cstdio>
#include <memory>
#include <random>

#include <arpa/inet.h>
#include <net/if.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "NSString+MD5Addition.h"
#include "UIKit/NetworkInterfaces.h"
#include "UIKit/UIScreen.h"

namespace {
void printFixed(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

std::string installIdentifier() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Only a stored value of exactly 32 characters is reused; anything else is made again and
    // overwritten.
    if (auto stored = defaults.stringForKey(kDeviceIdentifierFallbackKey); stored && stored->size() == 32)
        return *stored;
    unsigned char bytes[16];
    // If OpenSSL's generator fails, std::random_device fills the bytes instead.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    std::string id;
    // Two lower-case hex digits per byte give the 32 characters that the reuse check expects.
    for (auto b : bytes) id += fmt::format("{:02x}", b);
    defaults.setString(id, kDeviceIdentifierFallbackKey);
    return id;
}
}  // namespace

bool isIPad(const UIDevice& device) {
    // Checking respondsToUserInterfaceIdiom first makes a device without an idiom answer false.
    return device.respondsToUserInterfaceIdiom() && device.userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

bool isIPad() { return isIPad(*UIDevice::currentDevice()); }

bool isRetina() {
    auto screen = UIScreen::mainScreen();
    return screen->respondsToScale() && screen->scale() > 1.0;
}

bool isIPhone5() { return UIScreen::mainScreen()->bounds().size.height == 568; }

std::optional<std::string> macaddress(const UIDevice&) {
    unsigned index = NetworkInterfaces::indexForName("en0");
    // An index of 0 means no interface named en0 was found.
    if (index == 0) {
        printFixed("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    auto hw = NetworkInterfaces::hardwareAddressForIndex(index);
    if (!hw) {
        printFixed("Error: sysctl, take 1\n");
        return std::nullopt;
    }
    if (hw->size() < 6) {
        printFixed("Error: sysctl, take 2");
        return std::nullopt;
    }
    const auto& b = *hw;
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::string uniqueDeviceIdentifier(const UIDevice& device) {
    std::string bundleId = NSBundle::mainBundle().bundleIdentifier();
    // Without a hardware address every device would send the same
    // identifier; a random one kept for the install stands in for it.
    auto mac = macaddress(device);
    std::string address = mac ? *mac : installIdentifier();
    // Adding the bundle identifier gives each app its own identifier on the same device; if
    // hashing fails, 32 zeros keep the length.
    return stringFromMD5(address + bundleId).value_or(std::string(32, '0'));
}

std::optional<std::map<std::string, std::string>> getIPAddresses() {
    std::map<std::string, std::string> table;
    if (auto list = NetworkInterfaces::addresses()) {
        for (const auto& a : *list) {
            // Interfaces that are down, entries without an address, and families other than IPv4
            // and IPv6 are skipped.
            if (!(a.flags & IFF_UP) || a.address.empty()) continue;
            if (a.family != AF_INET && a.family != AF_INET6) continue;
            char buf[INET6_ADDRSTRLEN] = {};
            bool v4 = a.family == AF_INET;
            // The raw address must be 4 or 16 bytes long before inet_ntop reads it.
            if (a.address.size() != (v4 ? 4u : 16u)) continue;
            if (!inet_ntop(a.family, a.address.data(), buf, v4 ? INET_ADDRSTRLEN : INET6_ADDRSTRLEN)) continue;
            // Keys look like "en0/ipv4"; a later address of the same interface and family replaces
            // an earlier one.
            table[a.name + "/" + (v4 ? "ipv4" : "ipv6")] = buf;
        }
    }
    if (table.empty()) return std::nullopt;
    return table;
}

std::string globalIPAddress() {
    auto table = getIPAddresses();
    // pdp_ip0 is tried before en0, IPv6 first on pdp_ip0 but IPv4 first on en0; the first key
    // found wins.
    if (table)
        for (const char* key : {"pdp_ip0/ipv6", "pdp_ip0/ipv4", "en0/ipv4", "en0/ipv6"})
            if (auto it = table->find(key); it != table->end()) return it->second;
    return "0.0.0.0";
}

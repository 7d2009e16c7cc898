/*
 * Lists interface addresses from getifaddrs, or from a table that tests inject, with the injected
 * state guarded by one mutex. Each call then renames one hardware interface to en0. The index
 * lookups number the distinct names in the order they first appear, starting at 1, and rebuild the
 * list through addresses() every time.
 */
#include "NetworkInterfaces.h"

#include <algorithm>
#include <mutex>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Foundation/Singleton.h"

namespace {
std::mutex gNetworkInterfacesMutex;
std::optional<std::vector<NetworkInterfaceAddress>> gTable;
bool gFails = false;

// Registered with GlobalStateReset for the Settings stage: it drops an injected table and the
// failure flag, so enumeration goes back to the system.
const GlobalStateReset kNetworkInterfacesReset(ResetStage::Settings, [] {
    std::lock_guard lock(gNetworkInterfacesMutex);
    gTable.reset();
    gFails = false;
});

std::optional<std::vector<NetworkInterfaceAddress>> systemTable() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<NetworkInterfaceAddress> out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        NetworkInterfaceAddress a;
        // Every entry is kept, even one without an address, which keeps family 0 and empty bytes.
        a.name = i->ifa_name ? i->ifa_name : "";
        a.flags = i->ifa_flags;
        if (i->ifa_addr) {
            a.family = i->ifa_addr->sa_family;
            if (a.family == AF_INET) {
                auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
                auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
                a.address.assign(b, b + 4);
            } else if (a.family == AF_INET6) {
                auto* in = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
                auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin6_addr);
                a.address.assign(b, b + 16);
            } else if (a.family == AF_PACKET) {
                auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
                // The link-level length comes from sll_halen and is capped at 8, the size of
                // sll_addr.
                a.address.assign(ll->sll_addr, ll->sll_addr + std::min<std::size_t>(ll->sll_halen, 8));
            }
        }
        out.push_back(std::move(a));
    }
    // The list is freed only after every field has been copied out of it.
    freeifaddrs(list);
    return out;
}

void mapNames(std::vector<NetworkInterfaceAddress>& table) {
    bool hasEn0 = std::any_of(table.begin(), table.end(), [](auto& a) { return a.name == "en0"; });
    if (hasEn0) return;
    for (auto& a : table) {
        // A hardware entry is a link-level one with at least one non-zero byte. The first such
        // entry that is not a loopback supplies the name, and every entry with that name is
        // renamed, its IPv4 and IPv6 entries included.
        bool hw =
            a.family == AF_PACKET && std::any_of(a.address.begin(), a.address.end(), [](auto b) { return b != 0; });
        if (hw && !(a.flags & IFF_LOOPBACK)) {
            std::string real = a.name;
            for (auto& b : table)
                if (b.name == real) b.name = "en0";
            return;
        }
    }
}
}  // namespace

std::optional<std::vector<NetworkInterfaceAddress>> NetworkInterfaces::addresses() {
    std::optional<std::vector<NetworkInterfaceAddress>> table;
    {
        std::lock_guard lock(gNetworkInterfacesMutex);
        // An injected failure wins over any table. The table is copied under the lock, and the
        // system is enumerated outside it.
        if (gFails) return std::nullopt;
        table = gTable;
    }
    if (!table) table = systemTable();
    if (!table) return std::nullopt;
    mapNames(*table);
    return table;
}

unsigned NetworkInterfaces::indexForName(const std::string& name) {
    auto table = addresses();
    if (!table) return 0;
    std::vector<std::string> names;
    for (auto& a : *table)
        if (std::find(names.begin(), names.end(), a.name) == names.end()) names.push_back(a.name);
    auto it = std::find(names.begin(), names.end(), name);
    // Example: entries named lo, en0, en0 give the names lo, en0, so "en0" yields 2 and "wlan0"
    // yields 0.
    return it == names.end() ? 0 : static_cast<unsigned>(it - names.begin()) + 1;
}

std::optional<std::vector<std::uint8_t>> NetworkInterfaces::hardwareAddressForIndex(unsigned index) {
    auto table = addresses();
    if (!table) return std::nullopt;
    std::vector<std::string> names;
    for (auto& a : *table)
        if (std::find(names.begin(), names.end(), a.name) == names.end()) names.push_back(a.name);
    // An index outside 1 to the count of names gives an empty address, not nothing.
    if (index == 0 || index > names.size()) return std::vector<std::uint8_t>{};
    const std::string& name = names[index - 1];
    for (auto& a : *table)
        if (a.name == name && a.family == AF_PACKET && !a.address.empty()) return a.address;
    return std::vector<std::uint8_t>{};
}

void NetworkInterfaces::setTableForTesting(std::optional<std::vector<NetworkInterfaceAddress>> table) {
    std::lock_guard lock(gNetworkInterfacesMutex);
    gTable = std::move(table);
}

void NetworkInterfaces::setEnumerationFailsForTesting(bool fails) {
    std::lock_guard lock(gNetworkInterfacesMutex);
    gFails = fails;
}

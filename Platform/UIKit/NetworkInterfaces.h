#pragma once
// The device's network interfaces as the platform shows them: every address
// of every interface (getifaddrs), link-level (hardware) addresses included.
// Linux names no interface "en0"; the platform gives that name to the first
// interface that is not a loopback and has a hardware address, unless one is
// already called so. Tests inject a table (or a failing enumeration).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NetworkInterfaceAddress {
    std::string name;
    unsigned flags = 0;                 // IFF_UP, IFF_LOOPBACK ...
    int family = 0;                     // AF_INET, AF_INET6 or AF_PACKET (the link level)
    std::vector<std::uint8_t> address;  // 4, 16 or the hardware address's bytes; empty when none
};

class NetworkInterfaces {
public:
    // Nothing when the enumeration fails.
    static std::optional<std::vector<NetworkInterfaceAddress>> addresses();
    // 1-based index of a named interface; 0 when there is none.
    static unsigned indexForName(const std::string& name);
    // The hardware address of the interface with that index; nothing when
    // the enumeration fails; empty when it has none.
    static std::optional<std::vector<std::uint8_t>> hardwareAddressForIndex(unsigned index);

    // Tests: a fixed table (names are mapped the same way); nothing restores the system's.
    static void setTableForTesting(std::optional<std::vector<NetworkInterfaceAddress>> table);
    static void setEnumerationFailsForTesting(bool fails);
};

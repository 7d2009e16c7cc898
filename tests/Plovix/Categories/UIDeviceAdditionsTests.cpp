/*
 * Drives the device helpers through a substitute interface table, where
 * NetworkInterfaces::setTableForTesting decides what macaddress, getIPAddresses and
 * globalIPAddress see. The identifier is the MD5 of the hardware address text followed by the
 * bundle identifier. When no address is found it is instead a random value kept in user defaults.
 * Tests that expect printed errors capture standard output, and each CaptureStdout is closed by a
 * GetCapturedStdout even when the text is not checked.
 */
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/PlovixTest.h"
#include "UIKit/NetworkInterfaces.h"
#include "UIKit/UIScreen.h"

namespace {
// Builds a hardware-address row (AF_PACKET). Entries take name, flags, family and raw bytes in
// that order, and an interface is up unless the flags say otherwise.
NetworkInterfaceAddress link(std::string name, std::vector<std::uint8_t> hw, unsigned flags = IFF_UP) {
    return {std::move(name), flags, AF_PACKET, std::move(hw)};
}
NetworkInterfaceAddress ipv4(std::string name, std::vector<std::uint8_t> a, unsigned flags = IFF_UP) {
    return {std::move(name), flags, AF_INET, std::move(a)};
}
NetworkInterfaceAddress ipv6(std::string name, std::vector<std::uint8_t> a, unsigned flags = IFF_UP) {
    return {std::move(name), flags, AF_INET6, std::move(a)};
}
// Returns the 16 bytes of 2001:db8::<last>, so v6(1) prints as "2001:db8::1".
std::vector<std::uint8_t> v6(std::uint8_t last) {
    std::vector<std::uint8_t> a(16, 0);
    a[0] = 0x20;
    a[1] = 0x01;
    a[2] = 0x0d;
    a[3] = 0xb8;
    a[15] = last;
    return a;
}

// An MD5 digest is 16 bytes, which is 32 characters in lowercase hex.
bool isLowerHex32(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

class UIDeviceAdditionsTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        // Every test begins from the iPhone settings, so the first checks below expect isIPad
        // false, retina true and the 5-inch answer true.
        UIDevice::configure(UIDeviceSettings::iPhone());
    }
    UIDevice& device() { return *UIDevice::currentDevice(); }
};

TEST_F(UIDeviceAdditionsTest, DeviceQuestionsFollowThePlatformSettings) {
    EXPECT_FALSE(isIPad());
    EXPECT_TRUE(isRetina());
    EXPECT_TRUE(isIPhone5());
    // Each configure call replaces the whole settings object, so a case is changed by editing a
    // copy and configuring it again.
    auto pad = UIDeviceSettings::iPad();
    UIDevice::configure(pad);
    EXPECT_TRUE(isIPad());
    EXPECT_TRUE(isIPad(device()));
    EXPECT_FALSE(isIPhone5());
    pad.answersUserInterfaceIdiom = false;  // a device that does not answer the idiom
    UIDevice::configure(pad);
    EXPECT_FALSE(isIPad());
    auto phone = UIDeviceSettings::iPhone();
    phone.scale = 1.0;
    phone.screenSize = {320, 480};
    UIDevice::configure(phone);
    EXPECT_FALSE(isRetina());
    EXPECT_FALSE(isIPhone5());
    // A 375 × 667 screen at scale 2 whose screen does not answer its scale gives neither the
    // retina nor the 5-inch answer.
    phone.screenSize = {375, 667};
    phone.scale = 2;
    phone.screenAnswersScale = false;
    UIDevice::configure(phone);
    EXPECT_FALSE(isIPhone5());
    EXPECT_FALSE(isRetina());
}

TEST_F(UIDeviceAdditionsTest, HardwareAddressAndIdentifierComeFromEn0) {
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        link("lo", {0, 0, 0, 0, 0, 0}, IFF_UP | IFF_LOOPBACK),
        link("eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
        link("wlan0", {1, 2, 3, 4, 5, 6}),
    });
    auto mac = macaddress(device());
    ASSERT_TRUE(mac);
    EXPECT_EQ(*mac, "00:1A:2B:3C:4D:5E");  // the first non-loopback interface with an address is "en0"
    std::string bundleId = NSBundle::mainBundle().bundleIdentifier();
    // MD5 of the address text immediately followed by the bundle identifier.
    std::string id = uniqueDeviceIdentifier(device());
    EXPECT_TRUE(isLowerHex32(id));
    // The identifier is stable for the same table and changes when the address changes. It leaves
    // no fallback in user defaults while an address exists.
    EXPECT_EQ(id, uniqueDeviceIdentifier(device()));
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        link("eth1", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
    });
    EXPECT_NE(uniqueDeviceIdentifier(device()), id);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey(kDeviceIdentifierFallbackKey));
}

TEST_F(UIDeviceAdditionsTest, IdentifierIsTheDigestOfAddressThenBundleIdentifier) {
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        link("en0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
    });
    std::string text = "00:1A:2B:3C:4D:5E" + NSBundle::mainBundle().bundleIdentifier();
    // Recomputes the expected value independently. EVP_Digest writes 16 bytes for MD5 and sets
    // len, and each byte becomes two lowercase hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
    EXPECT_EQ(uniqueDeviceIdentifier(device()), hex);
}

TEST_F(UIDeviceAdditionsTest, WithoutEn0TheFixedTextIsPrintedAndARandomInstallIdentifierIsKept) {
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        link("lo", {0, 0, 0, 0, 0, 0}, IFF_UP | IFF_LOOPBACK),
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(macaddress(device()));
    // With only a loopback interface present, macaddress prints this text and returns no value.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: if_nametoindex error\n");
    testing::internal::CaptureStdout();
    std::string id = uniqueDeviceIdentifier(device());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(isLowerHex32(id));
    // With no address, the identifier is a random 32-character value stored under the fallback
    // key.
    auto stored = NSUserDefaults::standardUserDefaults().stringForKey(kDeviceIdentifierFallbackKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 32u);
    // The same install keeps it, also after a restart.
    restart();
    // After the restart the table is empty, so the value can only come from user defaults.
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{});
    testing::internal::CaptureStdout();
    EXPECT_EQ(uniqueDeviceIdentifier(device()), id);
    testing::internal::GetCapturedStdout();
    // Another install gets another one.
    NSUserDefaults::standardUserDefaults().removeObjectForKey(kDeviceIdentifierFallbackKey);
    testing::internal::CaptureStdout();
    EXPECT_NE(uniqueDeviceIdentifier(device()), id);
    testing::internal::GetCapturedStdout();
}

TEST_F(UIDeviceAdditionsTest, EnumerationFailureAndMissingLinkAddressPrintTheirTexts) {
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        ipv4("en0", {10, 0, 0, 2}),  // named en0 but without a hardware address
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(macaddress(device()));
    // An interface named en0 with only an IPv4 row prints a different text, with no trailing
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: sysctl, take 2");
    NetworkInterfaces::setEnumerationFailsForTesting(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(macaddress(device()));
    // Without any table the interface cannot be named either.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: if_nametoindex error\n");
    // With enumeration failing there is no table at all rather than an empty one, and the
    // preferred address falls back to 0.0.0.0.
    EXPECT_FALSE(getIPAddresses());
    EXPECT_EQ(globalIPAddress(), "0.0.0.0");
}

TEST_F(UIDeviceAdditionsTest, AddressTableAndPreferredAddress) {
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        link("eth0", {2, 0, 0, 0, 0, 1}), ipv4("eth0", {192, 168, 1, 10}),
        ipv4("eth0", {192, 168, 1, 11}),  // a later one of the same family replaces the earlier
        ipv6("eth0", v6(1)), ipv4("lo", {127, 0, 0, 1}, IFF_UP | IFF_LOOPBACK),
        ipv4("down0", {10, 9, 9, 9}, 0),  // down: no entry
        ipv4("bad0", {1, 2, 3}),          // malformed: skipped
    });
    // Eth0, the first non-loopback interface here, is keyed as en0. Keys are "<name>/ipv4" or
    // "<name>/ipv6", and hardware rows add no key.
    auto table = getIPAddresses();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at("en0/ipv4"), "192.168.1.11");
    EXPECT_EQ(table->at("en0/ipv6"), "2001:db8::1");
    EXPECT_EQ(table->at("lo/ipv4"), "127.0.0.1");
    EXPECT_FALSE(table->count("down0/ipv4"));
    EXPECT_FALSE(table->count("bad0/ipv4"));
    EXPECT_EQ(globalIPAddress(), "192.168.1.11");  // Wi-Fi: IPv4 before IPv6
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        ipv6("pdp_ip0", v6(7)),
        ipv4("pdp_ip0", {100, 64, 0, 1}),
        ipv4("en0", {192, 168, 1, 10}),
    });
    // With a pdp_ip0 interface present, its IPv6 address wins over both its own IPv4 address and
    // en0's.
    EXPECT_EQ(globalIPAddress(), "2001:db8::7");  // cellular IPv6 first
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{
        ipv4("lo", {127, 0, 0, 1}, IFF_UP | IFF_LOOPBACK),
    });
    EXPECT_EQ(globalIPAddress(), "0.0.0.0");
    NetworkInterfaces::setTableForTesting(std::vector<NetworkInterfaceAddress>{});
    // An empty table gives no value rather than an empty map.
    EXPECT_FALSE(getIPAddresses());
}

TEST_F(UIDeviceAdditionsTest, TheSystemTableAnswersWithoutCrashing) {
    // This test sets no table itself, so only the shape of the answers is checked, since their
    // values depend on the machine.
    auto id = uniqueDeviceIdentifier(device());
    EXPECT_TRUE(isLowerHex32(id));
    EXPECT_FALSE(globalIPAddress().empty());
}

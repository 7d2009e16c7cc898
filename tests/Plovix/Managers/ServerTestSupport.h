#pragma once
// A fixture for the server client and its users: a fixture server standing in
// for the catalogue server, a test bundle, a hand-driven network, pinned device
// facts and a record of the addresses opened outside the application.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Constants/ServerConstants.h"
#include "Foundation/NSBundle.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/NotificationsManager.h"
#include "Managers/SettingsManager.h"
#include "Network/Reachability.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

class ServerClientTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        bundlePath = sandbox() + "/Bundle";
        writeBundle("3.9");
        network = std::make_shared<ManualReachabilitySource>(NetworkReachabilityStatus::ReachableViaWiFi);
        NetworkReachabilityManager::setSourceFactory([this] { return network; });
        setServerOverride(server.baseURL());
        setPreferredLanguagesProvider([] { return std::vector<std::string>{"en", "de"}; });
        setDeviceFactsProvider([] {
            DeviceFacts facts;
            facts.model = "iPhone";
            facts.systemVersion = "7.1";
            facts.scale = 2;
            facts.uniqueDeviceIdentifier = "DEVICE-1";
            return facts;
        });
        UIApplication::setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }

    void TearDown() override {
        PlovixTest::TearDown();
        server.stop();
    }

    void writeBundle(const std::string& version) {
        std::filesystem::create_directories(bundlePath);
        std::ofstream plist(bundlePath + "/Info.plist");
        plist << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>Plovix</string>
<key>CFBundleIdentifier</key><string>com.plovix.Plovix</string>
<key>CFBundleVersion</key><string>)"
              << version << R"(</string>
</dict></plist>
)";
        plist.close();
        NSBundle::setMainBundlePath(bundlePath);
    }

    // The alerts on screen, oldest first.
    std::vector<std::shared_ptr<UIAlertView>> visibleAlerts() {
        return UIApplication::sharedApplication()->visibleAlertViews();
    }

    // Stores a settings document naming the fixture server as the root.
    void storeServerRoot(const std::string& root) {
        SettingsManager::shared()->saveAndApplySettings({{"srv", root}}, nullptr);
    }

    FixtureServer server;
    std::string bundlePath;
    std::shared_ptr<ManualReachabilitySource> network;
    std::vector<std::string> opened;
};

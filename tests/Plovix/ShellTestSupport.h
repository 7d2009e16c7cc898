#pragma once
// A fixture for the application shell: the real bundle, a device of either
// idiom, a fixture server standing in for the catalogue server, a hand-driven
// network, recorded opened addresses, and helpers to launch the application.
#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "Constants/ServerConstants.h"
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "CoreData/MagicalRecord.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/NotificationsManager.h"
#include "Managers/SettingsManager.h"
#include "Network/Reachability.h"
#include "Services/Analytics/Flurry.h"
#include "Services/CrashReports/TestFlight.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"

inline constexpr const char* kInitSettingsPath = "/plovix/init_pv3.json";
inline constexpr const char* kAlertsPath = "/plovix/alerts_pv3.json";

class ShellTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
        network = std::make_shared<ManualReachabilitySource>(NetworkReachabilityStatus::ReachableViaWiFi);
        NetworkReachabilityManager::setSourceFactory([this] { return network; });
        setServerOverride(server.baseURL());
        UIApplication::setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }

    void TearDown() override {
        // The application goes while the platform it observes still stands.
        if (auto app = UIApplication::sharedApplication()) app->setDelegate(nullptr);
        PlovixTest::TearDown();
        server.stop();
    }

    // The settings document naming the fixture server as the root, and alerts.
    void serveDocuments(const nlohmann::json& alerts = nlohmann::json::array()) {
        server.get(kInitSettingsPath,
                   FixtureServer::Response::json(
                       {{"srv", server.baseURL()}, {"version", "1.0"}, {"iphone_network", "admob"}}));
        server.get(kAlertsPath, FixtureServer::Response::json(alerts));
    }

    std::shared_ptr<AppDelegate> launch() {
        auto delegate = std::make_shared<AppDelegate>();
        UIApplication::sharedApplication()->launch(delegate);
        return delegate;
    }

    // Waits until the activation's settings answer has been handled.
    bool waitForSettingsStep(const AppDelegate& app, std::size_t activations = 1) {
        return runUntil([&] {
            std::size_t n = 0;
            for (auto& s : app.steps())
                if (s == "settingsApplied" || s == "storedSettings" || s == "noSettings") ++n;
            return n >= activations;
        });
    }

    static bool hasStep(const AppDelegate& app, const std::string& name) {
        for (auto& s : app.steps())
            if (s == name) return true;
        return false;
    }

    FixtureServer server;
    std::shared_ptr<ManualReachabilitySource> network;
    std::vector<std::string> opened;
};

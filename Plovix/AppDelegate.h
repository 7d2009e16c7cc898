#pragma once
// The application delegate: the launch, activation and foreground sequences,
// the run-long objects, and the presenters it hands the managers.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

class DrawerControllerExtended;
class MenuViewController;
class DBExporter;
class NotificationView;
class UpdatesManager;

// The service keys are settings: the bundle's "ServiceKeys" property list
// holds them under these keys; $PLOVIX_TESTFLIGHT_TOKEN and
// $PLOVIX_FLURRY_API_KEY replace them. Neither is ever logged.
inline constexpr std::string_view kTestFlightTokenKey = "kTestFlightToken";
inline constexpr std::string_view kFlurryAPIKeyKey = "kFlurryAPIKey";

class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    // The platform application's delegate (none before the launch).
    static std::shared_ptr<AppDelegate> shared();
    // Opens a web address outside the application; anything but http(s) opens nothing.
    static void openURL(const std::string& text);

    bool applicationDidFinishLaunchingWithOptions(UIApplication& application, const nlohmann::json& options) override;
    void applicationDidBecomeActive(UIApplication& application) override;
    void applicationWillEnterForeground(UIApplication& application) override;

    void setupTestFlight();
    void setupFlurry();
    void setupDrawerController();
    // The seams through which the managers show things in the shell
    // (AppDelegate+Presenters.cpp).
    void setupPresenters();

    const std::shared_ptr<UIWindow>& window() const { return _window; }
    const std::shared_ptr<DrawerControllerExtended>& drawerController() const { return _drawerController; }
    // The drawer's left controller, the side menu.
    std::shared_ptr<MenuViewController> menuViewController() const;
    // The two bottom banner holders.
    const std::shared_ptr<UIView>& adsPlaceholderView() const { return _adsPlaceholderView; }
    const std::shared_ptr<UIView>& inneractivePlaceholderView() const { return _inneractivePlaceholderView; }
    bool splashInProgress() const { return _splashInProgress; }
    void setSplashInProgress(bool s) { _splashInProgress = s; }
    const std::shared_ptr<DBExporter>& dbExporter() const { return _dbExporter; }
    // The catalogue updater, asked for a check at each activation that brings a settings document.
    const std::shared_ptr<UpdatesManager>& updatesManager() const { return _updatesManager; }
    // The toast view, over the shell.
    const std::shared_ptr<NotificationView>& notificationView() const { return _notificationView; }

    // The service keys in force (empty when none is configured).
    static std::string testFlightToken();
    static std::string flurryAPIKey();

    // The steps run so far, by name, in order (the sequences are the
    // application's spine, so they can be watched).
    const std::vector<std::string>& steps() const { return _steps; }

private:
    void step(std::string name) { _steps.push_back(std::move(name)); }

    std::shared_ptr<UIWindow> _window;
    std::shared_ptr<DrawerControllerExtended> _drawerController;
    std::shared_ptr<UIView> _adsPlaceholderView, _inneractivePlaceholderView;
    std::shared_ptr<DBExporter> _dbExporter;
    std::shared_ptr<UpdatesManager> _updatesManager;
    std::shared_ptr<NotificationView> _notificationView;
    bool _splashInProgress = false;
    std::vector<std::string> _steps;
};

// Crash handlers: one fixed line on standard error, then the default action.
void HandleExceptions();
void SignalHandler(int signal);

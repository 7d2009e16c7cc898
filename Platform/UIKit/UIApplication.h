#pragma once
// The application object: its delegate, the launch / activation / background
// / foreground sequence (driven by the program and by tests), the key
// window, the status bar, the idle-timer switch, interface rotation, the
// alerts and sheets on screen, and opening addresses outside the application.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "UIDevice.h"
#include "UIResponder.h"

class UIApplication;
class UIWindow;
class UIAlertView;
class UIActionSheet;

inline constexpr std::string_view UIApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr std::string_view UIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr std::string_view UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr std::string_view UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr std::string_view UIApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr std::string_view UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

enum UIApplicationState : int {
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2
};
enum UIStatusBarStyle : int { UIStatusBarStyleDefault = 0, UIStatusBarStyleLightContent = 1 };
enum UIStatusBarAnimation : int {
    UIStatusBarAnimationNone = 0,
    UIStatusBarAnimationFade = 1,
    UIStatusBarAnimationSlide = 2
};

// Methods not overridden do nothing.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const nlohmann::json& /*options*/) {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    // Nothing: the window's root controller decides alone.
    virtual std::optional<unsigned> applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) {
        return std::nullopt;
    }
};

class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();
    UIApplication();
    ~UIApplication() override;

    std::shared_ptr<UIApplicationDelegate> delegate() const { return _delegate; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> d) { _delegate = std::move(d); }

    // ---- the life cycle, as the platform drives it ----
    // Sets the delegate, calls its launch method, then activates (no options:
    // an empty object).
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate);
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate, const nlohmann::json& options);
    void becomeActive();     // activation (also after a system alert)
    void resignActive();     // a system alert or the app switcher
    void enterBackground();  // resign active, then background
    void enterForeground();  // will-enter-foreground, then activation
    void terminate();
    UIApplicationState applicationState() const { return _state; }

    // ---- windows ----
    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    void registerKeyWindow(const std::shared_ptr<UIWindow>& window);  // internal
    bool sendAction(const std::function<void()>& action) {
        if (action) action();
        return static_cast<bool>(action);
    }

    // ---- status bar, idle timer, badges ----
    UIStatusBarStyle statusBarStyle() const { return _statusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle s, bool animated = false) {
        (void)animated;
        _statusBarStyle = s;
    }
    bool isStatusBarHidden() const { return _statusBarHidden; }
    void setStatusBarHidden(bool h, UIStatusBarAnimation animation = UIStatusBarAnimationNone) {
        (void)animation;
        _statusBarHidden = h;
    }
    CGRect statusBarFrame() const;
    UIInterfaceOrientation statusBarOrientation() const { return _orientation; }
    bool isIdleTimerDisabled() const { return _idleTimerDisabled; }
    void setIdleTimerDisabled(bool d) { _idleTimerDisabled = d; }
    bool isNetworkActivityIndicatorVisible() const { return _networkIndicator; }
    void setNetworkActivityIndicatorVisible(bool v) { _networkIndicator = v; }
    long applicationIconBadgeNumber() const { return _badge; }
    void setApplicationIconBadgeNumber(long n) { _badge = n; }
    void beginIgnoringInteractionEvents() { ++_ignoring; }
    void endIgnoringInteractionEvents() {
        if (_ignoring > 0) --_ignoring;
    }
    bool isIgnoringInteractionEvents() const { return _ignoring > 0; }

    // ---- rotation ----
    // Duration of an interface rotation.
    static constexpr double kRotationDuration = 0.4;
    void deviceOrientationDidChange(UIDeviceOrientation orientation);  // from UIDevice
    // Rotates the interface when the key window's controller allows it.
    bool rotateInterfaceToOrientation(UIInterfaceOrientation orientation);
    void setInterfaceOrientationWithoutRotation(UIInterfaceOrientation orientation);
    // After a screen came or went: turns the interface to the device's
    // orientation when the screen now on top allows it, else back to an
    // orientation it allows.
    void attemptRotationToDeviceOrientation();
    // What the key window's top controller (and the delegate) allow; all without a controller.
    unsigned allowedInterfaceOrientations();

    // ---- opening addresses ----
    // Only http and https addresses are handed on, through the one opener
    // (openURLHandler); the answer says whether it was. Every request is recorded.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openURLRequests() const { return _openRequests; }
    using OpenURLHandler = std::function<bool(const std::string&)>;
    // nullptr restores the default opener.
    static void setOpenURLHandler(OpenURLHandler handler);

    // ---- alerts and sheets on screen, in the order shown ----
    const std::vector<std::shared_ptr<UIAlertView>>& visibleAlertViews() const { return _alerts; }
    const std::vector<std::shared_ptr<UIActionSheet>>& visibleActionSheets() const { return _sheets; }
    void alertShown(std::shared_ptr<UIAlertView> a) { _alerts.push_back(std::move(a)); }
    void alertHidden(const UIAlertView* a);
    void sheetShown(std::shared_ptr<UIActionSheet> s) { _sheets.push_back(std::move(s)); }
    void sheetHidden(const UIActionSheet* s);

private:
    std::shared_ptr<UIApplicationDelegate> _delegate;
    UIApplicationState _state = UIApplicationStateInactive;
    std::vector<std::weak_ptr<UIWindow>> _windows;
    std::weak_ptr<UIWindow> _keyWindow;
    UIStatusBarStyle _statusBarStyle = UIStatusBarStyleDefault;
    bool _statusBarHidden = false;
    UIInterfaceOrientation _orientation = UIInterfaceOrientationPortrait;
    bool _idleTimerDisabled = false;
    bool _networkIndicator = false;
    long _badge = 0;
    int _ignoring = 0;
    std::vector<std::string> _openRequests;
    std::vector<std::shared_ptr<UIAlertView>> _alerts;
    std::vector<std::shared_ptr<UIActionSheet>> _sheets;
};

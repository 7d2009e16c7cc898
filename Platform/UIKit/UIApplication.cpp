/*
 * Runs the shared application object: life-cycle states with matching delegate calls and
 * notifications, windows and the key window, interface rotation, opening web addresses, and the
 * alerts and sheets on screen. becomeActive, resignActive, enterBackground and enterForeground
 * each do nothing when the state does not call for the change. Rotation asks the topmost presented
 * controller and the delegate which orientations are allowed, then resizes main-screen windows
 * inside an animation block. Only the URL opener is guarded by a mutex.
 */
#include "UIApplication.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Network/URLOpener.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

namespace {
std::mutex gOpenerMutex;
UIApplication::OpenURLHandler gOpener;
// Registers a reset that puts the default opener back in place of any custom handler.
const GlobalStateReset kOpenURLHandlerReset(ResetStage::Settings, [] { UIApplication::setOpenURLHandler(nullptr); });

bool isWebAddress(const std::string& url) {
    auto lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return (lower.rfind("http://", 0) == 0 && url.size() > 7) || (lower.rfind("https://", 0) == 0 && url.size() > 8);
}

// The one opener of addresses outside the application: the platform opener
// checks the scheme again and starts the desktop browser.
bool defaultOpenURL(const std::string& url) { return URLOpener::openURL(url); }

void post(std::string_view name, const void* object) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(name), object);
}
}  // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() { return SharedInstance<UIApplication>::get(); }

UIApplication::UIApplication() = default;
UIApplication::~UIApplication() = default;

bool UIApplication::launch(std::shared_ptr<UIApplicationDelegate> delegate) {
    return launch(std::move(delegate), nlohmann::json::object());
}

bool UIApplication::launch(std::shared_ptr<UIApplicationDelegate> delegate, const nlohmann::json& options) {
    // keep holds a reference to the shared instance until the method returns; every life-cycle
    // method does the same.
    auto keep = sharedApplication();
    _delegate = std::move(delegate);
    _state = UIApplicationStateInactive;
    bool ok = true;
    // With no delegate, launch succeeds. The delegate's answer is returned, but the launch
    // notification and activation happen either way.
    if (_delegate) ok = _delegate->applicationDidFinishLaunchingWithOptions(*this, options);
    post(UIApplicationDidFinishLaunchingNotification, this);
    becomeActive();
    return ok;
}

void UIApplication::becomeActive() {
    auto keep = sharedApplication();
    if (_state == UIApplicationStateActive) return;
    _state = UIApplicationStateActive;
    if (_delegate) _delegate->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification, this);
}

void UIApplication::resignActive() {
    auto keep = sharedApplication();
    if (_state != UIApplicationStateActive) return;
    _state = UIApplicationStateInactive;
    if (_delegate) _delegate->applicationWillResignActive(*this);
    post(UIApplicationWillResignActiveNotification, this);
}

void UIApplication::enterBackground() {
    auto keep = sharedApplication();
    // Going through resignActive means an active application first tells the delegate it will
    // resign, then enters the background; from inactive it goes straight in.
    resignActive();
    if (_state == UIApplicationStateBackground) return;
    _state = UIApplicationStateBackground;
    if (_delegate) _delegate->applicationDidEnterBackground(*this);
    post(UIApplicationDidEnterBackgroundNotification, this);
}

void UIApplication::enterForeground() {
    auto keep = sharedApplication();
    // Acts only from the background, passing through inactive to active, so delegates hear
    // willEnterForeground before didBecomeActive.
    if (_state != UIApplicationStateBackground) return;
    _state = UIApplicationStateInactive;
    if (_delegate) _delegate->applicationWillEnterForeground(*this);
    post(UIApplicationWillEnterForegroundNotification, this);
    becomeActive();
}

void UIApplication::terminate() {
    auto keep = sharedApplication();
    // Only notifies; the state is left as it was.
    if (_delegate) _delegate->applicationWillTerminate(*this);
    post(UIApplicationWillTerminateNotification, this);
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return _keyWindow.lock(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    // Windows whose owners have released them are skipped.
    for (auto& w : _windows)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

void UIApplication::registerKeyWindow(const std::shared_ptr<UIWindow>& window) {
    // Prunes dead entries, adds the window only if it is not already listed, and makes it key.
    // Registering A, B and then A again leaves [A, B] with A key.
    _windows.erase(std::remove_if(_windows.begin(), _windows.end(), [](auto& w) { return w.expired(); }),
                   _windows.end());
    bool known = std::any_of(_windows.begin(), _windows.end(), [&](auto& w) { return w.lock() == window; });
    if (!known) _windows.push_back(window);
    _keyWindow = window;
}

CGRect UIApplication::statusBarFrame() const {
    if (_statusBarHidden) return CGRectZero;
    // A fixed 20-point strip across the main screen's width, and a zero rectangle when hidden.
    return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, 20);
}

void UIApplication::deviceOrientationDidChange(UIDeviceOrientation o) {
    // Acts only when the device orientation maps to an interface orientation.
    if (auto target = UIInterfaceOrientationForDevice(o)) rotateInterfaceToOrientation(*target);
}

void UIApplication::setInterfaceOrientationWithoutRotation(UIInterfaceOrientation o) {
    _orientation = o;
    // Sets the orientation and resizes the main-screen windows at once, with no controller
    // callbacks, notifications or animation.
    UIScreen::mainScreen()->setInterfaceOrientation(o);
    for (auto& w : windows())
        if (w->screen() == UIScreen::mainScreen()) w->setFrame(UIScreen::mainScreen()->bounds());
}

unsigned UIApplication::allowedInterfaceOrientations() {
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return UIInterfaceOrientationMaskAll;
    // The controller on top decides.
    auto top = root;
    while (auto p = top->presentedViewController()) top = p;
    // The topmost controller's mask is narrowed by the delegate's mask when it gives one; with no
    // key window or root controller, every orientation is allowed.
    unsigned allowed = top->supportedInterfaceOrientations();
    if (_delegate)
        if (auto m = _delegate->applicationSupportedInterfaceOrientationsForWindow(*this, window.get())) allowed &= *m;
    return allowed;
}

void UIApplication::attemptRotationToDeviceOrientation() {
    // Follows the device first. Only if that does not rotate is the current orientation checked
    // against what is allowed now.
    if (auto target = UIInterfaceOrientationForDevice(UIDevice::currentDevice()->orientation()))
        if (*target != _orientation && rotateInterfaceToOrientation(*target)) return;
    // A screen that allowed more has gone: back to what the one now shown allows.
    const unsigned allowed = allowedInterfaceOrientations();
    if (allowed & UIInterfaceOrientationMaskFor(_orientation)) return;
    // Falls back in a fixed order: portrait, landscape right, landscape left, upside down. With
    // only landscape allowed while in portrait, it tries landscape right, which can still be
    // refused if the top controller will not autorotate.
    for (auto o : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeRight,
                   UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortraitUpsideDown})
        if (allowed & UIInterfaceOrientationMaskFor(o)) {
            rotateInterfaceToOrientation(o);
            return;
        }
}

bool UIApplication::rotateInterfaceToOrientation(UIInterfaceOrientation o) {
    // False when nothing changes; true once the orientation has changed.
    if (o == _orientation) return false;
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        // With no controller to ask, the change applies without rotation callbacks or animation.
        setInterfaceOrientationWithoutRotation(o);
        return true;
    }
    auto top = root;
    while (auto p = top->presentedViewController()) top = p;
    // The topmost presented controller decides whether rotation happens, but the rotation
    // callbacks go to the root.
    if (!top->shouldAutorotate() || !(allowedInterfaceOrientations() & UIInterfaceOrientationMaskFor(o))) return false;

    auto old = _orientation;
    double d = kRotationDuration;
    post(UIApplicationWillChangeStatusBarOrientationNotification, this);
    root->willRotateToInterfaceOrientation(o, d);
    // The orientation and screen change before the animation block, so the window frames set
    // inside it come from the new screen bounds.
    _orientation = o;
    UIScreen::mainScreen()->setInterfaceOrientation(o);
    UIView::animateWithDuration(d, [&] {
        for (auto& w : windows())
            if (w->screen() == UIScreen::mainScreen()) w->setFrame(UIScreen::mainScreen()->bounds());
        root->willAnimateRotationToInterfaceOrientation(o, d);
    });
    std::weak_ptr<UIViewController> weakRoot = root;
    // didRotate comes after the rotation's duration on the main run loop, skipped if the root
    // controller is gone by then, while the did-change notification is posted at once, before it.
    NSRunLoop::mainRunLoop().scheduleAfter(d, [weakRoot, old] {
        if (auto r = weakRoot.lock()) r->didRotateFromInterfaceOrientation(old);
    });
    post(UIApplicationDidChangeStatusBarOrientationNotification, this);
    return true;
}

// Only http and https addresses with something after the scheme count as openable.
bool UIApplication::canOpenURL(const std::string& url) const { return isWebAddress(url); }

bool UIApplication::openURL(const std::string& url) {
    // Every request is recorded, even one that is then refused.
    _openRequests.push_back(url);
    if (!isWebAddress(url)) return false;
    // The handler is copied under the lock and called outside it, so a handler can call
    // setOpenURLHandler without deadlocking; with no handler set, the platform opener is used.
    OpenURLHandler handler;
    {
        std::lock_guard lock(gOpenerMutex);
        handler = gOpener;
    }
    return handler ? handler(url) : defaultOpenURL(url);
}

void UIApplication::setOpenURLHandler(OpenURLHandler handler) {
    std::lock_guard lock(gOpenerMutex);
    gOpener = std::move(handler);
}

void UIApplication::alertHidden(const UIAlertView* a) {
    // Matched by address, as the alert passes itself as a raw pointer; an alert that is not listed
    // leaves the list unchanged.
    _alerts.erase(std::remove_if(_alerts.begin(), _alerts.end(), [a](auto& x) { return x.get() == a; }), _alerts.end());
}

void UIApplication::sheetHidden(const UIActionSheet* s) {
    _sheets.erase(std::remove_if(_sheets.begin(), _sheets.end(), [s](auto& x) { return x.get() == s; }), _sheets.end());
}

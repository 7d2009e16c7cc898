/*
 * Runs the application's launch: crash handlers and the analytics and crash-report services start
 * first, then the database export, the updates manager and the drawer shell with its two bottom
 * banner holders and presenters. After these come the store, restored downloads, the window, the
 * toast overlay and the splash, each phase marked with step. Each activation runs the cleanup,
 * then fetches the application settings and, once they are saved, asks for targeting, sets up ads
 * and starts a catalogue check. Service keys come from the environment or a bundled plist. The
 * crash handlers' predecessors are saved only on the first install and are put back by a global
 * state reset.
 */
#include "AppDelegate.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIDevice+Additions.h"
#include "Constants/EnvironmentSettings.h"
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Common/SplashViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "CoreData/PlovixStore.h"
#include "Factories/MenuControllersFactory.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/Singleton.h"
#include "Helpers/PlatformSeams.h"
#include "Managers/AdsManager.h"
#include "Managers/AdvTargetingManager.h"
#include "Managers/CleanupManager.h"
#include "Managers/DBExporter.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/UpdatesManager.h"
#include "Services/Analytics/Flurry.h"
#include "Services/CrashReports/TestFlight.h"
#include "UIKit/UIScreen.h"
#include "Utilities/NotificationView.h"
#include "Views/AdsPlaceholderView.h"

namespace {
void writeFixedLine(const char* text, std::size_t length) {
    // write(2) is safe inside a signal handler; nothing else is done with the result.
    ssize_t written = ::write(STDERR_FILENO, text, length);
    (void)written;
}

void restoreDefaultAction(int signal) {
    // The default action, with nothing blocked by the handler mask, so a re-raised signal or abort
    // ends the process.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The crash handlers' predecessors, put back when the application goes.
constexpr int kCrashSignals[] = {SIGABRT, SIGILL, SIGBUS};
std::mutex gCrashHandlersMutex;
// Indexed like kCrashSignals. Empty means nothing is saved, either before the first install or
// after a reset.
std::optional<std::array<struct sigaction, 3>> gPreviousSignalActions;
std::terminate_handler gPreviousTerminate = nullptr;

// When nothing was saved this does nothing. Otherwise it restores the signal and terminate
// handlers and clears the saved set, so the next setup saves again.
const GlobalStateReset kCrashHandlersReset(ResetStage::State, [] {
    std::lock_guard lock(gCrashHandlersMutex);
    if (!gPreviousSignalActions) return;
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        sigaction(kCrashSignals[i], &(*gPreviousSignalActions)[i], nullptr);
    std::set_terminate(gPreviousTerminate);
    gPreviousSignalActions.reset();
});

// A non-empty environment value wins. Otherwise the string under key in the bundled
// ServiceKeys.plist is used. A missing file, a non-object plist, or a missing or non-string entry
// gives an empty string, and callers then skip starting the service.
std::string serviceKey(std::string_view key, EnvironmentSetting environment) {
    if (auto value = environmentSetting(environment); value && !value->empty()) return *value;
    auto path = NSBundle::mainBundle().pathForResource("ServiceKeys", "plist");
    if (!path) return {};
    auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(*path);
    if (!plist || !plist->is_object()) return {};
    auto it = plist->find(std::string(key));
    return it != plist->end() && it->is_string() ? it->get<std::string>() : std::string();
}

void configureDrawer(DrawerControllerExtended& drawer) {
    drawer.setShowsShadow(false);
    drawer.setMaximumRightDrawerWidth(200);
    // On iPad the drawer opens by any gesture, on iPhone only by a bezel pan over the centre view.
    drawer.setOpenDrawerGestureModeMask(isIPad() ? MMOpenDrawerGestureModeAll
                                                 : MMOpenDrawerGestureModeBezelPanningCenterView);
    drawer.setCloseDrawerGestureModeMask(MMCloseDrawerGestureModeAll);
    drawer.setDrawerVisualStateBlock([](MMDrawerController& container, MMDrawerSide side, CGFloat percentVisible) {
        // The block is fetched on every visual update; if it is null, nothing is drawn
        // differently.
        auto block = DrawerVisualStateExtended::swingingDoorVisualStateBlock();
        if (block) block(container, side, percentVisible);
    });
}

// A banner holder centred at the bottom of the shell.
std::shared_ptr<UIView> makePlaceholder(UIView& shell, CGSize size, unsigned mask) {
    auto holder =
        std::make_shared<AdsPlaceholderView>(CGRectMake(0, shell.height() - size.height, size.width, size.height));
    holder->setAutoresizingMask(mask);
    holder->setCenter(CGPointMake(shell.width() / 2, holder->center().y));
    shell.addSubview(holder);
    return holder;
}
}  // namespace

void HandleExceptions() {
    static const char line[] = "This is where we save the application data during a exception\n";
    writeFixedLine(line, sizeof line - 1);
    // The default SIGABRT action is restored so that abort ends the process instead of entering
    // SignalHandler.
    restoreDefaultAction(SIGABRT);
    std::abort();
}

void SignalHandler(int signal) {
    static const char line[] = "This is where we save the application data during a signal\n";
    writeFixedLine(line, sizeof line - 1);
    // Returning would run the faulting instruction again: end the way the
    // signal would have ended the process.
    restoreDefaultAction(signal);
    // With the default action back, raise ends the process as the signal itself would have.
    raise(signal);
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    // Null when the application's delegate is not an AppDelegate.
    return std::dynamic_pointer_cast<AppDelegate>(UIApplication::sharedApplication()->delegate());
}

void AppDelegate::openURL(const std::string& text) { openURLOutsideApplication(text); }

std::string AppDelegate::testFlightToken() {
    return serviceKey(kTestFlightTokenKey, EnvironmentSetting::TestFlightToken);
}
std::string AppDelegate::flurryAPIKey() { return serviceKey(kFlurryAPIKeyKey, EnvironmentSetting::FlurryAPIKey); }

std::shared_ptr<MenuViewController> AppDelegate::menuViewController() const {
    if (!_drawerController) return nullptr;
    // The menu is the drawer's left controller: null before the drawer exists or if that
    // controller is of another type.
    return std::dynamic_pointer_cast<MenuViewController>(_drawerController->leftDrawerViewController());
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& application, const nlohmann::json&) {
    application.setStatusBarStyle(UIStatusBarStyleLightContent);
    step("statusBar");

    // Crash handlers and analytics come first so that the steps after them are covered.
    setupTestFlight();
    setupFlurry();

    _dbExporter = std::make_shared<DBExporter>();
    _dbExporter->exportDataBaseIfNeeded();
    step("exportDataBase");

    _updatesManager = UpdatesManager::init();
    step("updatesManager");

    // The drawer must exist before the window, which takes it as root, and its setup also wires
    // the presenters.
    setupDrawerController();

    // A store that fails to open is only logged; the launch goes on.
    if (auto error = setupPlovixStore())
        PLog("AppDelegate", "The store could not be opened: {}", error->localizedDescription());
    step("openStore");

    DownloadVideoManager::shared()->restoreDownloads();
    step("restoreDownloads");

    _window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    _window->setBackgroundColor(UIColor::blackColor());
    _window->setRootViewController(_drawerController);
    // Making the window visible runs the drawer's appearance calls.
    _window->makeKeyAndVisible();
    step("window");

    _notificationView = std::make_shared<NotificationView>();
    // Added after the banner holders, the overlay lies above them in the drawer's view.
    _window->rootViewController()->view()->addSubview(_notificationView);
    step("toasts");

    SplashViewController::showOnView(_drawerController->view());
    step("splash");
    return true;
}

void AppDelegate::setupTestFlight() {
    struct sigaction action {};
    action.sa_handler = SignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    {
        std::lock_guard lock(gCrashHandlersMutex);
        // Only the first install saves the predecessors. A repeated call installs the handlers
        // again without overwriting them, so the reset still restores the originals, and the
        // terminate handler is handled the same way.
        const bool first = !gPreviousSignalActions;
        if (first) gPreviousSignalActions.emplace();
        for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
            sigaction(kCrashSignals[i], &action, first ? &(*gPreviousSignalActions)[i] : nullptr);
        auto previous = std::set_terminate(HandleExceptions);
        if (first) gPreviousTerminate = previous;
    }
    step("crashHandlers");
    // With an empty token the crash-report service is not started.
    if (auto token = testFlightToken(); !token.empty()) TestFlight::takeOff(token);
    step("testFlight");
}

void AppDelegate::setupFlurry() {
    Flurry::setAppVersion(appVersion(NSBundle::mainBundle()));
    if (auto key = flurryAPIKey(); !key.empty()) Flurry::startSession(key);
    // Crash reporting and the system-version event are set even when no key started a session.
    Flurry::setCrashReportingEnabled(true);
    Flurry::logEvent("ios_version", {{"version", UIDevice::currentDevice()->systemVersion()}}, true);
    step("flurry");
}

void AppDelegate::setupDrawerController() {
    auto menu = std::make_shared<MenuViewController>();
    auto center = MenuControllersFactory::moviesListNavigationController();
    _drawerController = std::make_shared<DrawerControllerExtended>(center, menu, nullptr);
    configureDrawer(*_drawerController);

    auto shell = _drawerController->view();
    bool pad = isIPad();
    // The first holder is 768×90 on iPad or 320×50 on iPhone and stretches in width. The second is
    // 728×90 or 320×50 at a fixed width. Both keep to the bottom through a flexible top margin.
    _inneractivePlaceholderView =
        makePlaceholder(*shell, pad ? CGSizeMake(768, 90) : CGSizeMake(320, 50),
                        UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                            UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
    _adsPlaceholderView = makePlaceholder(*shell, pad ? CGSizeMake(728, 90) : CGSizeMake(320, 50),
                                          UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                              UIViewAutoresizingFlexibleTopMargin);
    // Presenters are set up after the holders, so the inneractive holder handed to the drawer
    // already exists.
    setupPresenters();
    step("drawer");
}

void AppDelegate::applicationDidBecomeActive(UIApplication&) {
    step("activation");
    // The cleanup runs on every activation, before the settings are fetched.
    CleanupManager::shared()->cleanup();
    step("cleanup");
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    DataSynchronizer::shared()->getApplicationSettingsWithCallback(
        [weak](std::optional<nlohmann::json> document, std::optional<NSError>) {
            auto self = weak.lock();
            if (!self) return;
            if (document && document->is_object()) {
                self->step("settingsReceived");
                SettingsManager::shared()->saveAndApplySettings(*document, [weak](bool stored) {
                    auto me = weak.lock();
                    if (!me) return;
                    me->step("settingsApplied");
                    if (stored) {
                        AdvTargetingManager::shared()->requestInfoIfNeeded();
                        me->step("targeting");
                    }
                    // Ads are set up when these settings were stored or some were received before.
                    // The catalogue check follows either way.
                    if (stored || SettingsManager::settingsRecived()) {
                        AdsManager::shared()->setupWithAppSettings(SettingsManager::shared()->adsSettings());
                        me->step("ads");
                    }
                    // Starts a catalogue check unless one is running.
                    me->_updatesManager->requestUpdates();
                    me->step("requestUpdates");
                });
            } else if (SettingsManager::settingsRecived()) {
                self->step("storedSettings");
                AdsManager::shared()->setupWithAppSettings(SettingsManager::shared()->adsSettings());
                self->step("ads");
            } else {
                self->step("noSettings");
            }
        });
}

void AppDelegate::applicationWillEnterForeground(UIApplication&) {
    step("foreground");
    // Downloads restored at launch are resumed each time the application returns to the
    // foreground.
    DownloadVideoManager::shared()->resumeDownloads();
}

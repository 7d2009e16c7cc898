// The launch, activation and foreground sequences of the application delegate.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Categories/NSBundle+AppInfo.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/CleanupManager.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/RequestsManager.h"
#include "Network/HTTPClient.h"
#include "Plovix/ShellTestSupport.h"
#include "UIKit/UIScreen.h"
#include "Utilities/NotificationManager.h"
#include "Utilities/NotificationView.h"

namespace {
// The fixed order of the first fourteen step names the delegate records during launch; later steps
// such as "settingsApplied" or "noSettings" come from the activation, so only this prefix is
// compared.
const std::vector<std::string> kLaunchSteps = {
    "statusBar", "crashHandlers",    "testFlight", "flurry", "exportDataBase", "updatesManager", "drawer",
    "openStore", "restoreDownloads", "window",     "toasts", "splash",         "activation",     "cleanup"};

// Copies at most n leading steps; the min keeps a short log from reading past its end, so a launch
// that recorded fewer steps fails the comparison instead.
std::vector<std::string> firstSteps(const AppDelegate& app, std::size_t n) {
    auto& s = app.steps();
    return {s.begin(), s.begin() + static_cast<long>(std::min(n, s.size()))};
}
}  // namespace

// Per-device expectations: inneractive and ads are the expected placeholder frames, openMask the
// expected open-gesture mask, and name labels the case in output and in the test name.
struct IdiomCase {
    const char* name;
    bool pad;
    CGRect inneractive, ads;
    unsigned openMask;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const IdiomCase& c, std::ostream* os) { *os << c.name; }

class LaunchTest : public ShellTest, public ::testing::WithParamInterface<IdiomCase> {};

TEST_P(LaunchTest, RunsTheStepsInOrderAndBuildsTheShell) {
    const auto& c = GetParam();
    // The device is configured before launch() so the shell is built for that idiom.
    UIDevice::configure(c.pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
    // Served before launch so the first activation's settings and alerts requests get answers.
    serveDocuments();
    auto app = launch();

    EXPECT_EQ(firstSteps(*app, kLaunchSteps.size()), kLaunchSteps);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyleLightContent);

    // The analytics client hears the version, the key, crash reporting, then the event.
    auto calls = Flurry::calls();
    // Asserted, not expected, so a wrong count stops the test before calls is indexed.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "setAppVersion");
    EXPECT_EQ(calls[0].value, appVersion(NSBundle::mainBundle()));
    EXPECT_EQ(calls[1].name, "startSession");
    EXPECT_TRUE(Flurry::startedWithKey(AppDelegate::flurryAPIKey()));
    EXPECT_EQ(calls[2].name, "setCrashReportingEnabled");
    EXPECT_EQ(calls[2].value, "YES");
    EXPECT_EQ(calls[3], (Flurry::Call{"logEvent", "ios_version", {{"version", "7.1"}}, true}));
    EXPECT_TRUE(TestFlight::tookOffWithToken(AppDelegate::testFlightToken()));

    // The seed copy is in place and the store open.
    EXPECT_TRUE(std::filesystem::exists(PlovixStorePath()));
    EXPECT_TRUE(MagicalRecord::isStackSetUp());

    // The shell: drawer with the menu on the left and the first section in the centre.
    auto drawer = app->drawerController();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(app->window()->rootViewController(), drawer);
    EXPECT_EQ(app->window()->backgroundColor(), UIColor::blackColor());
    EXPECT_EQ(app->window()->frame(), UIScreen::mainScreen()->bounds());
    ASSERT_TRUE(app->menuViewController());
    EXPECT_TRUE(app->menuViewController()->isViewLoaded());
    EXPECT_TRUE(app->menuViewController()->notificationsManager());
    EXPECT_FALSE(drawer->rightDrawerViewController());
    auto center = std::dynamic_pointer_cast<UINavigationControllerExtended>(drawer->centerViewController());
    ASSERT_TRUE(center);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIViewControllerExtended>(center->topViewController()));
    EXPECT_FALSE(drawer->showsShadow());
    // The drawer widths and the close mask are the same for both idioms; only the open mask and
    // the orientations vary.
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 280);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 200);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), c.openMask);
    EXPECT_EQ(drawer->closeDrawerGestureModeMask(), 254u);
    EXPECT_TRUE(drawer->drawerVisualStateBlock());
    EXPECT_EQ(drawer->supportedInterfaceOrientations(),
              c.pad ? unsigned(UIInterfaceOrientationMaskAll) : unsigned(UIInterfaceOrientationMaskPortrait));

    // The banner holders: centred at the bottom, above the centre, in this order.
    auto shell = drawer->view();
    auto inneractive = app->inneractivePlaceholderView();
    auto ads = app->adsPlaceholderView();
    EXPECT_EQ(inneractive->frame(), c.inneractive);
    EXPECT_EQ(ads->frame(), c.ads);
    // With UIKit's autoresizing bits (1 left margin, 2 width, 4 right margin, 8 top margin), the
    // inneractive holder stretches with the shell, while the ads holder lacks 2 and keeps its
    // width, staying centred.
    EXPECT_EQ(inneractive->autoresizingMask(), 1u | 2u | 4u | 8u);
    EXPECT_EQ(ads->autoresizingMask(), 1u | 4u | 8u);
    auto& subs = shell->subviews();
    // Index of a view among the shell's subviews; a view that is absent gives subs.size(), so it
    // sorts after every present view.
    auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    // Subview order is drawing order, so a higher index lies above.
    EXPECT_LT(at(drawer->centerContainerView()), at(inneractive));
    EXPECT_LT(at(inneractive), at(ads));
    // The toast view lies over everything; the splash shows nothing.
    ASSERT_TRUE(app->notificationView());
    EXPECT_EQ(subs.back(), std::static_pointer_cast<UIView>(app->notificationView()));
    EXPECT_EQ(NotificationManager::notificationView(), app->notificationView());
    EXPECT_FALSE(app->splashInProgress());

    // The first activation fetches and applies the settings, then the alerts.
    ASSERT_TRUE(waitForSettingsStep(*app));
    EXPECT_TRUE(hasStep(*app, "settingsApplied"));
    EXPECT_TRUE(SettingsManager::settingsRecived());
    EXPECT_TRUE(server.waitForRequests(kAlertsPath, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Idioms, LaunchTest,
    ::testing::Values(IdiomCase{"iPhone", false, CGRectMake(0, 518, 320, 50), CGRectMake(0, 518, 320, 50), 8},
                      IdiomCase{"iPad", true, CGRectMake(0, 934, 768, 90), CGRectMake(20, 934, 728, 90), 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, PlaceholdersStayCentredAtTheBottomWhenTheShellResizes) {
    UIDevice::configure(UIDeviceSettings::iPad());
    auto app = launch();
    auto shell = app->drawerController()->view();
    // Landscape trace: y = 768 - 90 = 678; the inneractive holder widens to 1024, and the ads
    // holder keeps 728 and is centred at (1024 - 728) / 2 = 148.
    shell->setFrame(CGRectMake(0, 0, 1024, 768));
    EXPECT_EQ(app->inneractivePlaceholderView()->frame(), CGRectMake(0, 678, 1024, 90));
    EXPECT_EQ(app->adsPlaceholderView()->frame(), CGRectMake(148, 678, 728, 90));
}

TEST_F(ShellTest, FirstLaunchOfflineStartsNothingAfterTheFailedFetch) {
    setServerOverride(server.droppingBaseURL());
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    // With the settings fetch failing and nothing stored yet, the activation ends at "noSettings".
    EXPECT_TRUE(hasStep(*app, "noSettings"));
    EXPECT_FALSE(SettingsManager::settingsRecived());
    EXPECT_TRUE(std::filesystem::exists(PlovixStorePath()));
    // The cleanup ran anyway: its first run is always due.
    EXPECT_TRUE(
        runUntil([] { return NSUserDefaults::standardUserDefaults().dateForKey(kLastCleanupCheckDate).has_value(); }));
    // No alerts request, because alerts follow only applied settings.
    EXPECT_EQ(server.requestCount(kAlertsPath), 0u);
}

TEST_F(ShellTest, AStoredDocumentServesALaterLaunchWithoutNetwork) {
    serveDocuments();
    auto first = launch();
    ASSERT_TRUE(waitForSettingsStep(*first));
    ASSERT_TRUE(hasStep(*first, "settingsApplied"));
    // The delegate is released, detached and its store closed before restart(), so the second
    // launch builds a new delegate and store stack over the files the first one left.
    first.reset();
    UIApplication::sharedApplication()->setDelegate(nullptr);
    MagicalRecord::cleanUp();
    restart();

    setServerOverride(server.droppingBaseURL());
    auto second = launch();
    ASSERT_TRUE(waitForSettingsStep(*second));
    // Offline, the second launch falls back to the document the first launch stored, and it never
    // reaches "settingsApplied".
    EXPECT_TRUE(hasStep(*second, "storedSettings"));
    EXPECT_FALSE(hasStep(*second, "settingsApplied"));
}

TEST_F(ShellTest, ADrippingSettingsDocumentEndsAtItsDeadlineAndTheActivationGoesOn) {
    serveDocuments();
    auto first = launch();
    ASSERT_TRUE(waitForSettingsStep(*first));
    first.reset();
    UIApplication::sharedApplication()->setDelegate(nullptr);
    MagicalRecord::cleanUp();
    restart();

    // The headers of a long document, then a byte every 50 ms: never silent for long.
    auto drip = FixtureServer::Response::text(std::string(100'000, ' '), 200, "application/json");
    drip.chunkSize = 1;
    drip.chunkDelay = 0.05;
    server.get(kInitSettingsPath, drip);
    // The documents' time-out of 60 seconds, shortened.
    DataSynchronizer::shared()->requestManager()->mainHttpClient()->requestSettings().timeoutInterval = 1;
    auto second = launch();
    ASSERT_TRUE(waitForSettingsStep(*second));
    // Offline: the stored document sets the ads up.
    EXPECT_TRUE(hasStep(*second, "storedSettings"));
    // One settings request per launch: the first served normally, the second dripping.
    EXPECT_EQ(server.requestCount(kInitSettingsPath), 2u);
}

TEST_F(ShellTest, ASettingsAnswerThatIsNoObjectCountsAsNone) {
    // Both bodies are valid JSON but neither is an object, and each must end at "noSettings".
    for (auto body : {nlohmann::json::array({1, 2}), nlohmann::json(42)}) {
        server.get(kInitSettingsPath, FixtureServer::Response::json(body));
        auto app = launch();
        ASSERT_TRUE(waitForSettingsStep(*app));
        EXPECT_TRUE(hasStep(*app, "noSettings")) << body.dump();
        EXPECT_FALSE(SettingsManager::settingsRecived());
        // Each pass resets the delegate, store and process state so the next body meets a fresh
        // launch.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        MagicalRecord::cleanUp();
        restart();
    }
}

TEST_F(ShellTest, ReturningToTheForegroundRunsTheActivationAgain) {
    serveDocuments();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto application = UIApplication::sharedApplication();
    application->enterBackground();
    application->enterForeground();
    // Waits for the second settings outcome, the one from the return to the foreground.
    ASSERT_TRUE(waitForSettingsStep(*app, 2));
    auto& steps = app->steps();
    auto foreground = std::find(steps.begin(), steps.end(), "foreground");
    ASSERT_NE(foreground, steps.end());
    // Guards the two dereferences below.
    ASSERT_LT(foreground + 2, steps.end());
    EXPECT_EQ(*(foreground + 1), "activation");
    EXPECT_EQ(*(foreground + 2), "cleanup");
    // Two fetches: one at launch and one on the return to the foreground.
    EXPECT_EQ(server.requestCount(kInitSettingsPath), 2u);
}

TEST_F(ShellTest, NeitherServiceKeyIsLogged) {
    serveDocuments();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    // The keys must be non-empty, since find of an empty string matches every line.
    ASSERT_FALSE(AppDelegate::flurryAPIKey().empty());
    ASSERT_FALSE(AppDelegate::testFlightToken().empty());
    for (auto& line : log.lines()) {
        EXPECT_EQ(line.find(AppDelegate::flurryAPIKey()), std::string::npos) << line;
        EXPECT_EQ(line.find(AppDelegate::testFlightToken()), std::string::npos) << line;
    }
}

TEST_F(ShellTest, OpenURLOpensOnlyWebAddresses) {
    for (auto text : {"http://example.com/a", "https://example.com/b?x=1", "not a url", "", "ftp://example.com/f",
                      "javascript:alert(1)", "file:///etc/passwd"})
        AppDelegate::openURL(text);
    // Only the http and https addresses are opened, in call order; every other scheme and the
    // non-URL text are dropped.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/a", "https://example.com/b?x=1"}));
}

using CrashHandlerDeathTest = ShellTest;

TEST_F(CrashHandlerDeathTest, SignalsWriteTheLineAndEndTheProcess) {
    // The threadsafe style runs the death-test child from a fresh start of the test binary instead
    // of a bare fork of a process that may hold other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each handler must print its line and end the process by that same signal; a handler that
    // returned would reach _exit(0), and the normal exit fails KilledBySignal.
    for (int signal : {SIGABRT, SIGILL, SIGBUS}) {
        EXPECT_EXIT(
            {
                AppDelegate().setupTestFlight();
                raise(signal);
                _exit(0);  // a handler that returned would land here
            },
            ::testing::KilledBySignal(signal), "This is where we save the application data during a signal");
    }
}

TEST_F(CrashHandlerDeathTest, AnUncaughtExceptionWritesTheLineAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::terminate goes through the installed handler, which must print its line and then abort,
    // so the child dies by SIGABRT.
    EXPECT_EXIT(
        {
            AppDelegate().setupTestFlight();
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "This is where we save the application data during a exception");
}

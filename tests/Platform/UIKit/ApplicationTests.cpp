/*
 * Tests the shared UIApplication along with alert views, action sheets, device settings and
 * screens. Delegate and AlertDelegate record each callback as a string in a vector, so a test
 * checks a whole sequence of calls in one comparison. Notification observers collect names the
 * same way. The application, device and screens come from shared accessors, so state that one test
 * sets can reach later ones. The static open-URL handler is the piece the fixture undoes in
 * TearDown. The tests cover the lifecycle, URL opening, button numbering and dismissal, device and
 * screen options, and the status bar.
 */
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKitTest.h"

namespace {
// Records each lifecycle callback as a short tag in call order, so a test can compare the whole
// sequence at once; launch is accepted by returning true.
class Delegate : public UIApplicationDelegate {
public:
    std::vector<std::string> calls;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const nlohmann::json&) override {
        calls.push_back("launch");
        return true;
    }
    void applicationDidBecomeActive(UIApplication&) override { calls.push_back("active"); }
    void applicationWillResignActive(UIApplication&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(UIApplication&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(UIApplication&) override { calls.push_back("foreground"); }
};

// One recorder serves both the alert view and the action sheet delegate interfaces. Each entry
// carries the button index, so one vector checks both the order of the callbacks and the button
// they were for.
class AlertDelegate : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<std::string> calls;
    void alertViewClickedButtonAtIndex(UIAlertView&, long i) override {
        calls.push_back("clicked " + std::to_string(i));
    }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long i) override {
        calls.push_back("will " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long i) override {
        calls.push_back("did " + std::to_string(i));
    }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long i) override {
        calls.push_back("sheet " + std::to_string(i));
    }
};
}  // namespace

class UIApplicationTest : public UIKitTest {
protected:
    void TearDown() override {
        // The handler is static, and the test installs a lambda that captures a local vector by
        // reference. Clearing it before the base teardown keeps a later test from calling into
        // that finished capture.
        UIApplication::setOpenURLHandler(nullptr);
        UIKitTest::TearDown();
    }
};

TEST_F(UIApplicationTest, LifeCycleRunsInThePlatformsOrder) {
    auto app = UIApplication::sharedApplication();
    auto delegate = std::make_shared<Delegate>();
    std::vector<std::string> notes;
    // An empty name is used here as a catch-all registration, so the block keeps only names that
    // start with UIApplication; rfind at position 0 is a starts-with test.
    NSNotificationCenter::defaultCenter().addObserverForName("", nullptr, nullptr, [&](const NSNotification& n) {
        if (n.name.rfind("UIApplication", 0) == 0) notes.push_back(n.name);
    });
    // Launching reports both the launch and the first activation, in that order.
    EXPECT_TRUE(app->launch(delegate));
    EXPECT_EQ(app->applicationState(), UIApplicationStateActive);
    // Going to the background from the active state passes through resign first, giving "resign"
    // and then "background".
    app->enterBackground();
    EXPECT_EQ(app->applicationState(), UIApplicationStateBackground);
    // Coming to the foreground also makes the app active again, adding "foreground" and "active".
    // The next two calls add one "resign" and one "active", for eight calls in all.
    app->enterForeground();
    app->resignActive();
    app->becomeActive();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground",
                                                         "active", "resign", "active"}));
    // Only the first two notifications are checked: finishing the launch comes before becoming
    // active.
    EXPECT_EQ(notes.front(), "UIApplicationDidFinishLaunchingNotification");
    EXPECT_EQ(notes[1], "UIApplicationDidBecomeActiveNotification");
    EXPECT_EQ(app->delegate(), delegate);
}

TEST_F(UIApplicationTest, OpenURLHandsOnlyWebAddressesToTheOpener) {
    auto app = UIApplication::sharedApplication();
    std::vector<std::string> opened;
    UIApplication::setOpenURLHandler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Only http and https reach the handler, and the scheme matches regardless of case, so the
    // upper-case HTTPS address is passed on.
    EXPECT_TRUE(app->openURL("http://example.org/page"));
    EXPECT_TRUE(app->openURL("HTTPS://example.org/"));
    // The other forms are refused without calling the handler: a different scheme, text before the
    // scheme, or an empty string.
    EXPECT_FALSE(app->openURL("file:///etc/passwd"));
    EXPECT_FALSE(app->openURL("javascript:alert(1)"));
    EXPECT_FALSE(app->openURL("-o http://x"));
    EXPECT_FALSE(app->openURL(""));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.org/page", "HTTPS://example.org/"}));
    // All six requests are recorded, the refused ones included, so this log counts calls rather
    // than successes.
    EXPECT_EQ(app->openURLRequests().size(), 6u);
    // canOpenURL answers by the same scheme rule.
    EXPECT_TRUE(app->canOpenURL("https://a.b"));
    EXPECT_FALSE(app->canOpenURL("mailto:a@b"));
}

TEST_F(UIApplicationTest, AlertButtonsAreNumberedCancelFirst) {
    auto delegate = std::make_shared<AlertDelegate>();
    auto alert = std::make_shared<UIAlertView>("Plovix", "The new version of the Plovix is available!", delegate,
                                               "Cancel", std::vector<std::string>{"Update"});
    // With a cancel title, the cancel button takes index 0 and the other titles follow from 1.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), std::optional<std::string>("Update"));
    // An added button goes after the existing ones: Cancel is 0 and Update is 1, so Later gets 2.
    EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);
    alert->show();
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->visibleAlertViews().size(), 1u);
    EXPECT_EQ(app->visibleAlertViews()[0], alert);
    // An index past the last button is ignored and leaves the alert shown.
    alert->tapButtonAtIndex(7);  // no such button
    EXPECT_TRUE(alert->isVisible());
    // A real tap sends clicked, then will-dismiss, then did-dismiss, all with the same index, and
    // drops the alert from the application's visible list.
    alert->tapButtonAtIndex(1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(app->visibleAlertViews().empty());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked 1", "will 1", "did 1"}));
    // Dismissal by code does not click.
    delegate->calls.clear();
    alert->show();
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will 0", "did 0"}));
    // Without a cancel button the others start at 0.
    UIAlertView plain(std::nullopt, "m", {}, std::nullopt, {"A", "B"});
    // -1 marks that there is no cancel button.
    EXPECT_EQ(plain.cancelButtonIndex(), -1);
    EXPECT_EQ(plain.firstOtherButtonIndex(), 0);
}

TEST_F(UIApplicationTest, ModalAlertCompletionReceivesTheTappedIndex) {
    std::optional<long> tapped;
    auto alert = UIAlertView::showWithTitle("Plovix", "Oops..Update Data Is Corrupted...", "Cancel", {},
                                            [&](UIAlertView&, long i) { tapped = i; });
    alert.reset();  // the application keeps it while it is shown
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->visibleAlertViews().size(), 1u);
    EXPECT_EQ(app->visibleAlertViews()[0]->message(), std::optional<std::string>("Oops..Update Data Is Corrupted..."));
    // The completion gets the tapped index; the only button is Cancel at 0.
    app->visibleAlertViews()[0]->tapButtonAtIndex(0);
    EXPECT_EQ(tapped, 0);
}

TEST_F(UIApplicationTest, SheetButtonsAreNumberedOthersFirstCancelLast) {
    auto delegate = std::make_shared<AlertDelegate>();
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "CANCEL", std::nullopt,
                                                 std::vector<std::string>{"FACEBOOK", "TWITTER", "EMAIL"});
    // The other buttons take 0 through 2 and the cancel button comes after them at 3; there is no
    // destructive button here.
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), std::optional<std::string>("EMAIL"));
    sheet->setActionSheetStyle(UIActionSheetStyleBlackTranslucent);
    auto host = std::make_shared<UIView>();
    // Showing in a view registers the sheet with the application, and the sheet remembers the host
    // view.
    sheet->showInView(host);
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->visibleActionSheets().size(), 1u);
    EXPECT_EQ(app->visibleActionSheets()[0]->shownInView(), host);
    // Tapping sends the sheet callback with index 1 and dismisses the sheet.
    app->visibleActionSheets()[0]->tapButtonAtIndex(1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"sheet 1"}));
    EXPECT_TRUE(app->visibleActionSheets().empty());
    UIActionSheet destructive(std::nullopt, {}, "Cancel", "Delete", {"Keep"});
    // A destructive button comes first at 0, then Keep at 1, and Cancel last at 2.
    EXPECT_EQ(destructive.destructiveButtonIndex(), 0);
    EXPECT_EQ(destructive.firstOtherButtonIndex(), 1);
    EXPECT_EQ(destructive.cancelButtonIndex(), 2);
}

TEST_F(UIApplicationTest, DeviceSettingsAreSwitchable) {
    auto device = UIDevice::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
    // The default device is a phone of 320 by 568 points at scale 2.
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 320, 568));
    EXPECT_EQ(UIScreen::mainScreen()->scale(), 2);
    // The application frame removes the 20-point status bar from the top: y is 20 and the height
    // is 568 - 20 = 548.
    EXPECT_EQ(UIScreen::mainScreen()->applicationFrame(), CGRectMake(0, 20, 320, 548));
    UIDevice::configure(UIDeviceSettings::iPad());
    EXPECT_EQ(device->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
    EXPECT_EQ(device->model(), "iPad");
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 768, 1024));
    // The current mode is in pixels: 768 by 1024 points at scale 2 gives 1536 by 2048.
    EXPECT_EQ(UIScreen::mainScreen()->currentMode().size(), CGSizeMake(1536, 2048));
    std::string error;
    // Options are parsed from strings; on failure the result is empty and error holds a message.
    auto landscape = UIDeviceSettings::fromOptions("ipad", "landscape", error);
    ASSERT_TRUE(landscape);
    UIDevice::configure(*landscape);
    // Landscape swaps the bounds to 1024 by 768 and turns the status bar orientation to landscape.
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 1024, 768));
    EXPECT_TRUE(UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation()));
    EXPECT_FALSE(UIDeviceSettings::fromOptions("android", "", error));
    // An unknown device is refused, and the message names it.
    EXPECT_NE(error.find("android"), std::string::npos);
    EXPECT_FALSE(UIDeviceSettings::fromOptions("iphone", "sideways", error));
    // Leaving both options empty still yields settings.
    EXPECT_TRUE(UIDeviceSettings::fromOptions("", "", error));
}

TEST_F(UIApplicationTest, ExternalScreensConnectWithTheirModes) {
    std::vector<std::string> notes;
    NSNotificationCenter::defaultCenter().addObserverForName("", nullptr, nullptr, [&](const NSNotification& n) {
        if (n.name.rfind("UIScreen", 0) == 0) notes.push_back(n.name);
    });
    // A new screen is built from its modes, and the first mode, 1920 by 1080, sets its initial
    // bounds.
    auto tv = UIScreen::connectScreen({UIScreenMode({1920, 1080}), UIScreenMode({1280, 720})});
    EXPECT_EQ(UIScreen::screens().size(), 2u);
    EXPECT_EQ(tv->bounds(), CGRectMake(0, 0, 1920, 1080));
    EXPECT_EQ(tv->availableModes().size(), 2u);
    // A connected screen reports the main screen as the one it mirrors.
    EXPECT_EQ(tv->mirroredScreen(), UIScreen::mainScreen());
    // Changing the mode resizes the bounds to that mode and posts the mode-change notification.
    tv->setCurrentMode(UIScreenMode({1280, 720}));
    EXPECT_EQ(tv->bounds().size, CGSizeMake(1280, 720));
    auto window = std::make_shared<UIWindow>(tv->bounds());
    window->setScreen(tv);
    EXPECT_EQ(window->screen(), tv);
    // Disconnecting leaves only the main screen. The three UIScreen notifications arrive in the
    // order of the calls: connect, mode change, disconnect.
    UIScreen::disconnectScreen(tv);
    EXPECT_EQ(UIScreen::screens().size(), 1u);
    EXPECT_EQ(notes, (std::vector<std::string>{"UIScreenDidConnectNotification", "UIScreenModeDidChangeNotification",
                                               "UIScreenDidDisconnectNotification"}));
}

TEST_F(UIApplicationTest, StatusBarAndIdleTimerAreSettings) {
    auto app = UIApplication::sharedApplication();
    app->setStatusBarStyle(UIStatusBarStyleLightContent);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyleLightContent);
    // The idle timer starts out enabled, so isIdleTimerDisabled is false until it is set.
    EXPECT_FALSE(app->isIdleTimerDisabled());
    app->setIdleTimerDisabled(true);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    // On the default portrait phone the status bar spans the full 320-point width and is 20 points
    // tall.
    EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 320, 20));
}

// The ads: the banner network chosen from the settings and its banner in the
// shell, the full-screen gate and the turbo-mode grant, the daily promotions
// and the 24-hour removal of ads. The ad clients are scripted: each load waits
// until the test answers it.
#include <gtest/gtest.h>

#include "Controllers/Common/AdsPopup/AdsPopupVC.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "External/AdsSDKs/InneractiveDelegate.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/AdsManager.h"
#include "Managers/TurboModeManager.h"
#include "Network/URLOpener.h"
#include "Plovix/ShellTestSupport.h"
#include "Services/Ads/AdServer.h"
#include "Support/FakeImageLoader.h"
#include "UIKit/UIButton.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/AdsView.h"

namespace {

// The shared defaults hold what these tests read and plant: the network index, the full-screen
// date, the promotion type and date, and the click-for-no-ads date.
NSUserDefaults& adsTestDefaults() { return NSUserDefaults::standardUserDefaults(); }

class AdsManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Scripted ad loads stay pending until answerLoads or completeNextLoad answers them. The
        // URL handler accepts every URL, so ad clicks only record what was opened.
        AdServer::setScripted(true);
        URLOpener::setHandler([](const std::string&) { return true; });
    }

    // The shell, without a settings document.
    void start(bool pad = false) {
        // Launches the shell for the chosen device and waits until it reaches its settings step,
        // before any ads setup.
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        app = launch();
        ASSERT_TRUE(waitForSettingsStep(*app));
    }

    // Base settings: both devices on "admob", full-screen ads on with interval 5 through
    // "inneractive", and an id for every network and size; keys in extra overwrite or add to
    // these.
    static nlohmann::json settings(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json s = {{"iphone_network", "admob"},
                            {"ipad_network", "admob"},
                            {"revmob_app_id", "rm-app"},
                            {"admob_320_id", "am-320"},
                            {"admob_728_id", "am-728"},
                            {"inneractive_iphone_id", "ia-iphone"},
                            {"inneractive_ipad_id", "ia-ipad"},
                            {"fullscreen_enabled", true},
                            {"fullscreen_interval", 5},
                            {"fullscreen_network", "inneractive"},
                            {"inneractive_iphone_fullscreen_id", "ia-iphone-full"},
                            {"inneractive_ipad_fullscreen_id", "ia-ipad-full"}};
        for (auto& [k, v] : extra.items()) s[k] = v;
        return s;
    }

    std::shared_ptr<AdsPlaceholderView> banners() const {
        return std::dynamic_pointer_cast<AdsPlaceholderView>(app->adsPlaceholderView());
    }
    std::shared_ptr<AdsPlaceholderView> inneractiveBanners() const {
        return std::dynamic_pointer_cast<AdsPlaceholderView>(app->inneractivePlaceholderView());
    }

    // Collects the ads_status of each analytics "ads" event in order, checking on the way that
    // each event is timed and carries the current device model.
    static std::vector<std::string> adsStatuses() {
        std::vector<std::string> statuses;
        for (const auto& call : Flurry::calls())
            if (call.name == "logEvent" && call.value == "ads") {
                EXPECT_TRUE(call.timed);
                EXPECT_EQ(call.parameters.at("device"), UIDevice::currentDevice()->model());
                statuses.push_back(call.parameters.at("ads_status"));
            }
        return statuses;
    }

    // Answers every waiting load: with a creative, or failed.
    static void answerLoads(bool loaded) {
        // Keeps completing the oldest pending load until none is left, then drains the main queue
        // so callbacks posted there have run.
        while (AdServer::completeNextLoad(loaded ? std::optional(AdServer::testCreative()) : std::nullopt)) {
        }
        drainMainQueue();
    }

    static bool turbo() { return TurboModeManager::shared()->turboModeEnabled(); }

    // Records every status a request's block receives.
    struct Statuses {
        // The vector sits behind a shared pointer, so every block made by block() appends to one
        // record that outlives the request.
        std::shared_ptr<std::vector<long>> seen = std::make_shared<std::vector<long>>();
        FullScreenBannerBlock block() {
            return [seen = seen](FullScreenBannerStatus s) { seen->push_back(s); };
        }
        std::vector<long> operator()() const { return *seen; }
    };

    std::shared_ptr<AppDelegate> app;
};

// ---- the network choice and the banners ----

TEST_F(AdsManagerTest, TheNetworkIsChosenByExactNameForTheDeviceAndStored) {
    // Only an exact, case-sensitive string for the current device picks a network. Anything else,
    // including a missing key or a number, falls back to index 2 without an update log line. The
    // chosen index is also written to the defaults.
    struct Case {
        bool pad;
        nlohmann::json name;  // null: key missing
        long index;
        const char* logLine;  // nullptr: none
    };
    const Case cases[] = {
        {false, "revmob", 1, "[AdsManager] Update to RevMob"},
        {false, "admob", 2, "[AdsManager] Update to AdMob"},
        {false, "inneractive", 3, "[AdsManager] Update to Inneractive"},
        {false, "RevMob", 2, nullptr},
        {false, nullptr, 2, nullptr},
        {false, 3, 2, nullptr},
        {true, "inneractive", 3, "[AdsManager] Update to Inneractive"},
        {true, "Admob ", 2, nullptr},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.dump() + (c.pad ? " iPad" : " iPhone"));
        UIDevice::configure(c.pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        auto s = settings();
        // The other device's key names something else: only this device's counts.
        s[c.pad ? "iphone_network" : "ipad_network"] = "revmob";
        if (c.name.is_null())
            s.erase(c.pad ? "ipad_network" : "iphone_network");
        else
            s[c.pad ? "ipad_network" : "iphone_network"] = c.name;
        // For the index-1 case the other device's key is moved off "revmob", so a match cannot
        // come from it.
        if (c.index == 1) s[c.pad ? "iphone_network" : "ipad_network"] = "admob";
        log.clear();
        AdsManager::shared()->setupWithAppSettings(s);
        EXPECT_EQ(AdsManager::shared()->currentAdsNetwork(), c.index);
        EXPECT_EQ(adsTestDefaults().integerForKey(kAdsNetworkStoredKey), c.index);
        bool logged = false;
        for (auto line : {"Update to RevMob", "Update to AdMob", "Update to Inneractive"})
            logged = logged || log.contains(line);
        if (c.logLine)
            EXPECT_TRUE(log.contains(c.logLine));
        else
            EXPECT_FALSE(logged);
    }
}

TEST_F(AdsManagerTest, TheStoredIndexIsKnownFromTheStartUntilTheNextSetUp) {
    // Before any setup the manager reports no network; after one it reports the stored index, and
    // a restart reads the same index back from defaults.
    start();
    EXPECT_EQ(AdsManager::shared()->currentAdsNetwork(), AdsNetworkTypeNone);
    AdsManager::shared()->setupWithAppSettings(settings({{"iphone_network", "revmob"}}));
    EXPECT_EQ(AdsManager::shared()->currentAdsNetwork(), AdsNetworkTypeRevMob);
    restart();
    EXPECT_EQ(AdsManager::shared()->currentAdsNetwork(), AdsNetworkTypeRevMob);
}

TEST_F(AdsManagerTest, EachNetworkBuildsItsBannerWithTheDevicesIdAndSize) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        start(pad);
        auto ads = AdsManager::shared();

        // On each device the "admob" banner takes that device's id and size and sends one load,
        // leaving the other placeholder empty.
        ads->setupWithAppSettings(settings({{pad ? "ipad_network" : "iphone_network", "admob"}}));
        ASSERT_EQ(banners()->subviews().size(), 1u);
        auto admob = std::dynamic_pointer_cast<GADBannerView>(banners()->subviews()[0]);
        ASSERT_TRUE(admob);
        EXPECT_EQ(admob->adUnitID(), pad ? "am-728" : "am-320");
        EXPECT_EQ(admob->frame().size, pad ? CGSizeMake(728, 90) : CGSizeMake(320, 50));
        EXPECT_EQ(admob->rootViewController(), app->window()->rootViewController());
        EXPECT_TRUE(inneractiveBanners()->subviews().empty());
        ASSERT_EQ(AdServer::pendingLoads().size(), 1u);
        EXPECT_EQ(AdServer::pendingLoads()[0].network, "admob");

        ads->setupWithAppSettings(settings({{pad ? "ipad_network" : "iphone_network", "revmob"}}));
        ASSERT_EQ(banners()->subviews().size(), 1u);
        auto revmob = std::dynamic_pointer_cast<RevMobBannerView>(banners()->subviews()[0]);
        ASSERT_TRUE(revmob);
        EXPECT_EQ(RevMobAds::session()->appID(), "rm-app");
        EXPECT_EQ(RevMobAds::session()->testingMode(), 0);
        EXPECT_EQ(revmob->frame().size, pad ? CGSizeMake(728, 90) : CGSizeMake(320, 50));

        // The "inneractive" banner goes to its own placeholder and empties the main one; it
        // resizes horizontally and stays centred in its holder.
        ads->setupWithAppSettings(settings({{pad ? "ipad_network" : "iphone_network", "inneractive"}}));
        EXPECT_TRUE(banners()->subviews().empty());
        ASSERT_EQ(inneractiveBanners()->subviews().size(), 1u);
        auto ia = std::dynamic_pointer_cast<IaAdView>(inneractiveBanners()->subviews()[0]);
        ASSERT_TRUE(ia);
        EXPECT_EQ(ia->appID(), pad ? "ia-ipad" : "ia-iphone");
        EXPECT_EQ(ia->adType(), IaAdTypeBanner);
        EXPECT_EQ(ia->autoresizingMask(), 5u);
        EXPECT_DOUBLE_EQ(ia->center().x, inneractiveBanners()->bounds().size.width / 2);
        // Restarting lets the iPad run begin from a fresh shell.
        restart();
    }
}

TEST_F(AdsManagerTest, ASecondSetUpLeavesOneBannerAndTheFirstBannersDelegateCleared) {
    // A second setup swaps the banner. The old one loses its delegate and its superview, so
    // answering both pending loads logs one status only.
    start();
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings());
    auto first = std::dynamic_pointer_cast<GADBannerView>(banners()->subviews().at(0));
    ads->setupWithAppSettings(settings());
    ASSERT_EQ(banners()->subviews().size(), 1u);
    EXPECT_NE(banners()->subviews()[0], first);
    EXPECT_FALSE(first->delegate());
    EXPECT_FALSE(first->superview());
    // The first banner's late answer is heard by nobody.
    answerLoads(true);
    EXPECT_EQ(adsStatuses(), std::vector<std::string>{"Advertising received"});
}

TEST_F(AdsManagerTest, APlaceholderTakesTouchesOnlyWhileItHoldsABanner) {
    // Interaction follows content: off before setup, on with a banner, and off again after clenup
    // empties the placeholder.
    start();
    EXPECT_FALSE(banners()->isUserInteractionEnabled());
    AdsManager::shared()->setupWithAppSettings(settings());
    EXPECT_TRUE(banners()->isUserInteractionEnabled());
    banners()->clenup();
    EXPECT_TRUE(banners()->subviews().empty());
    EXPECT_FALSE(banners()->isUserInteractionEnabled());
}

TEST_F(AdsManagerTest, BannerOutcomesReachAnalytics) {
    // Each network's success and failure text reaches analytics as the latest ads_status.
    start();
    auto ads = AdsManager::shared();
    for (auto [network, loaded, status] :
         {std::tuple{"admob", true, "Advertising received"}, std::tuple{"admob", false, "Failed to get advertising"},
          std::tuple{"revmob", true, "Revmob Ads received"}, std::tuple{"revmob", false, "Revmob Failed to get Ads"},
          std::tuple{"inneractive", true, "Inneractive Ads received"},
          std::tuple{"inneractive", false, "Inneractive Failed to get Ads"}}) {
        SCOPED_TRACE(network);
        ads->setupWithAppSettings(settings({{"iphone_network", network}}));
        answerLoads(loaded);
        auto statuses = adsStatuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), status);
    }
}

TEST_F(AdsManagerTest, WithoutAnAdHostEveryBannerFailsAndIsLogged) {
    // With the scripted server off, the real load fails; the failure is logged once and the banner
    // view is kept.
    AdServer::setScripted(false);
    start();
    AdsManager::shared()->setupWithAppSettings(settings());
    ASSERT_TRUE(runUntil([] { return !adsStatuses().empty(); }));
    EXPECT_EQ(adsStatuses(), std::vector<std::string>{"Failed to get advertising"});
    EXPECT_EQ(banners()->subviews().size(), 1u);
}

TEST_F(AdsManagerTest, RotatingKeepsTheInneractiveBannerCentred) {
    // A rotation re-centres the banner from an off-centre frame, and rotating an emptied holder
    // changes nothing.
    start(true);
    AdsManager::shared()->setupWithAppSettings(settings({{"ipad_network", "inneractive"}}));
    auto holder = inneractiveBanners();
    auto ad = holder->subviews().at(0);
    ad->setFrame(CGRectMake(3, 0, 320, 50));
    app->drawerController()->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
    EXPECT_DOUBLE_EQ(ad->center().x, holder->frame().size.width / 2);
    holder->clenup();
    holder->rotateToOrientation(UIInterfaceOrientationPortrait);  // empty: nothing
    EXPECT_TRUE(holder->subviews().empty());
}

// ---- full-screen ads ----

TEST_F(AdsManagerTest, TheGateOpensOncePerIntervalStrictly) {
    // The first gated request reports 0 at once and stores the current time, and a failed load
    // then adds 2. Exactly 300 seconds later the gate stays shut; one more second opens it.
    start();
    AdsManager::shared()->setupWithAppSettings(settings({{"fullscreen_interval", 5}}));
    Statuses first;
    AdsManager::shared()->showFullScreenBannerWithBlock(first.block());
    EXPECT_EQ(first(), std::vector<long>{0});
    const auto stored = adsTestDefaults().dateForKey(kFullScreenDateShowKey);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->timeIntervalSince1970(), NSDate::date().timeIntervalSince1970());
    answerLoads(false);
    EXPECT_EQ(first(), (std::vector<long>{0, 2}));

    advance(300);  // exactly the interval
    Statuses second;
    AdsManager::shared()->showFullScreenBannerWithBlock(second.block());
    EXPECT_TRUE(second().empty());
    advance(1);
    AdsManager::shared()->showFullScreenBannerWithBlock(second.block());
    EXPECT_EQ(second(), std::vector<long>{0});
}

TEST_F(AdsManagerTest, TheGateStaysClosedWhenDisabledOrWhileTheClockIsBehindTheStoredDate) {
    // false, a missing key and a non-boolean string all keep full-screen ads off and store no
    // date. A stored date an hour ahead also blocks until the clock passes it by the interval plus
    // one second.
    start();
    Statuses statuses;
    for (auto enabled : {nlohmann::json(false), nlohmann::json(nullptr), nlohmann::json("no")}) {
        auto s = settings();
        if (enabled.is_null())
            s.erase("fullscreen_enabled");
        else
            s["fullscreen_enabled"] = enabled;
        AdsManager::shared()->setupWithAppSettings(s);
        AdsManager::shared()->showFullScreenBannerWithBlock(statuses.block());
    }
    EXPECT_TRUE(statuses().empty());
    EXPECT_FALSE(adsTestDefaults().dateForKey(kFullScreenDateShowKey));

    AdsManager::shared()->setupWithAppSettings(settings());
    adsTestDefaults().setDate(NSDate::date().dateByAddingTimeInterval(3600), kFullScreenDateShowKey);
    AdsManager::shared()->showFullScreenBannerWithBlock(statuses.block());
    EXPECT_TRUE(statuses().empty());
    advance(3600 + 300 + 1);
    AdsManager::shared()->showFullScreenBannerWithBlock(statuses.block());
    EXPECT_EQ(statuses(), std::vector<long>{0});
}

TEST_F(AdsManagerTest, AnUnknownNetworkGivesTwoAtOnceAndGrantsNothing) {
    // A full-screen network the manager cannot show ends both kinds of request with 2 at once,
    // starts no load, stores no date and grants no turbo.
    start();
    AdsManager::shared()->setupWithAppSettings(settings({{"fullscreen_network", "admob"}}));
    answerLoads(false);  // the banner's
    Statuses gated, turboRequest;
    AdsManager::shared()->showFullScreenBannerWithBlock(gated.block());
    AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, turboRequest.block());
    EXPECT_EQ(gated(), std::vector<long>{2});
    EXPECT_EQ(turboRequest(), std::vector<long>{2});
    EXPECT_FALSE(adsTestDefaults().dateForKey(kFullScreenDateShowKey));
    EXPECT_FALSE(turbo());
    EXPECT_TRUE(AdServer::pendingLoads().empty());
}

TEST_F(AdsManagerTest, TurboModeIsGrantedOnAClickOrWhenNoAdLoads) {
    // Turbo is granted only for a turbo request whose ad fails to load or whose loaded ad is
    // clicked; a non-turbo request never grants. Status 1 follows a load and 2 a failure.
    start();
    struct Case {
        const char* network;
        bool turboRequest;
        bool loads;
        bool click;
        std::vector<long> statuses;
        bool granted;
    };
    const Case cases[] = {
        {"revmob", true, false, false, {2}, true},      {"revmob", true, true, false, {1}, false},
        {"revmob", true, true, true, {1}, true},        {"revmob", false, true, true, {1}, false},
        {"revmob", false, false, false, {2}, false},    {"inneractive", true, false, false, {2}, true},
        {"inneractive", true, true, false, {1}, false}, {"inneractive", true, true, true, {1}, true},
        {"inneractive", false, true, true, {1}, false}, {"inneractive", false, false, false, {2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + (c.turboRequest ? " turbo" : "") + (c.loads ? " loads" : "") +
                     (c.click ? " click" : ""));
        TurboModeManager::shared()->enableTurboMode(false);
        AdsManager::shared()->setupWithAppSettings(settings({{"fullscreen_network", c.network}}));
        answerLoads(false);  // the banner's
        Statuses statuses;
        AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(c.turboRequest, statuses.block());
        ASSERT_EQ(AdServer::pendingLoads().size(), 1u);
        EXPECT_EQ(AdServer::pendingLoads()[0].format, AdFormat::Interstitial);
        answerLoads(c.loads);
        if (c.click) {
            // The ad on screen: its picture over the shell.
            auto overlay = app->window()->subviews().back();
            // The "inneractive" ad is added inside the drawer controller's view rather than the
            // window.
            if (std::string(c.network) == "inneractive") overlay = app->drawerController()->view()->subviews().back();
            std::shared_ptr<UIButton> picture;
            for (auto& v : overlay->subviews())
                if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && !b->titleLabel()->text()) picture = b;
            ASSERT_TRUE(picture);
            picture->sendActionsForControlEvents(UIControlEventTouchUpInside);
            drainMainQueue();
            EXPECT_EQ(URLOpener::openedURLs().back(), "http://ads.example/click");
        }
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(turbo(), c.granted);
    }
}

// The turbo ad opened in portrait fits the window after a turn and back,
// whichever network shows it: the whole picture on screen, in proportion.
TEST_F(AdsManagerTest, TheTurboAdFollowsTheWindowThroughTurns) {
    start(true);
    for (const char* network : {"revmob", "inneractive"}) {
        SCOPED_TRACE(network);
        AdsManager::shared()->setupWithAppSettings(settings({{"fullscreen_network", network}}));
        answerLoads(false);  // the banner's
        AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, nullptr);
        // A 600 by 800 creative gives the 0.75 aspect ratio checked below.
        ASSERT_TRUE(AdServer::completeNextLoad(AdCreative{FakeImageLoader::image(600, 800), ""}));
        drainMainQueue();
        auto host =
            std::string(network) == "revmob" ? std::shared_ptr<UIView>(app->window()) : app->drawerController()->view();
        auto overlay = host->subviews().back();
        std::shared_ptr<UIButton> picture, close;
        for (auto& v : overlay->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v)) (b->titleLabel()->text() ? close : picture) = b;
        ASSERT_TRUE(picture && close);
        for (auto o : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait,
                       UIInterfaceOrientationLandscapeRight}) {
            ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(o));
            advance(1);
            app->window()->layoutIfNeeded();
            const CGRect window = app->window()->bounds();
            EXPECT_EQ(overlay->convertRectToView(overlay->bounds(), nullptr), window);
            const CGRect shown = picture->convertRectToView(picture->bounds(), nullptr);
            EXPECT_TRUE(CGRectContainsRect(window, shown)) << o;
            EXPECT_NEAR(shown.size.width / shown.size.height, 0.75, 1e-9);
            // As large as fits: the height fills the window's less the bar and margins.
            EXPECT_NEAR(shown.size.height, std::min(window.size.height - 84, (window.size.width - 40) / 0.75), 1e-6);
        }
        close->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_FALSE(overlay->superview());
        // Back to portrait, so the next network starts from the same orientation.
        ASSERT_TRUE(UIApplication::sharedApplication()->rotateInterfaceToOrientation(UIInterfaceOrientationPortrait));
        advance(1);
    }
}

TEST_F(AdsManagerTest, TheInneractiveTurboAdRebuildsTheBannerWhenTheUserComesBack) {
    // Clicking the turbo ad grants turbo at once, but the banner is rebuilt, as a new view, only
    // when the main queue runs after the click.
    start();
    AdsManager::shared()->setupWithAppSettings(settings({{"iphone_network", "admob"}}));
    auto banner = banners()->subviews().at(0);
    AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, nullptr);
    auto delegate = AdsManager::shared()->inneractiveDelegate();
    ASSERT_TRUE(delegate);
    EXPECT_TRUE(delegate->enableTurboModeOnCompletion());
    EXPECT_EQ(delegate->viewControllerForPresentingModalView(), app->drawerController());
    auto view = delegate->adView();
    view->didLoad(AdServer::testCreative());
    EXPECT_TRUE(view->interstitialShown());
    view->userClicked();
    EXPECT_TRUE(turbo());
    drainMainQueue();  // the user comes back
    ASSERT_EQ(banners()->subviews().size(), 1u);
    EXPECT_NE(banners()->subviews()[0], banner);
}

TEST_F(AdsManagerTest, ALaterRequestNeitherSilencesNorDisarmsAnEarlierOne) {
    // A gated request made while a turbo ad is on screen installs a new delegate but leaves the
    // turbo one armed, and each request's block hears only its own outcome.
    start();
    AdsManager::shared()->setupWithAppSettings(settings());
    answerLoads(false);
    // A turbo request on screen, then a gated request: the turbo ad's click still grants.
    Statuses turboStatuses, gated;
    AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, turboStatuses.block());
    auto turboDelegate = AdsManager::shared()->inneractiveDelegate();
    AdServer::completeNextLoad(AdServer::testCreative());
    EXPECT_EQ(turboStatuses(), std::vector<long>{1});
    AdsManager::shared()->showFullScreenBannerWithBlock(gated.block());
    EXPECT_NE(AdsManager::shared()->inneractiveDelegate(), turboDelegate);
    EXPECT_TRUE(turboDelegate->enableTurboModeOnCompletion());
    turboDelegate->adView()->userClicked();
    EXPECT_TRUE(turbo());
    AdServer::completeNextLoad(std::nullopt);
    EXPECT_EQ(gated(), (std::vector<long>{0, 2}));
    EXPECT_EQ(turboStatuses(), std::vector<long>{1});
}

TEST_F(AdsManagerTest, ARequestStillLoadingIsSupersededAndEndsOnce) {
    // A second full-screen request ends a still-loading first one with 2 at once. Answering both
    // loads then shows only the second, and one request stays live.
    start();
    AdsManager::shared()->setupWithAppSettings(settings());
    answerLoads(false);
    Statuses a, b;
    AdsManager::shared()->showFullScreenBannerWithBlock(a.block());
    EXPECT_EQ(a(), std::vector<long>{0});
    AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(false, b.block());
    EXPECT_EQ(a(), (std::vector<long>{0, 2}));
    // The first ad's late answer changes nothing; the second is shown.
    answerLoads(true);
    EXPECT_EQ(a(), (std::vector<long>{0, 2}));
    EXPECT_EQ(b(), std::vector<long>{1});
    EXPECT_EQ(AdsManager::shared()->liveFullScreenRequestCount(), 1u);
}

TEST_F(AdsManagerTest, AnAdThatNeverAnswersEndsAfterTheTimeOut) {
    // An unanswered load ends exactly at kFullScreenAdTimeout, not one second before. A timed-out
    // turbo request grants turbo as a failed load does, and the late creative is ignored.
    start();
    for (auto network : {"inneractive", "revmob"}) {
        SCOPED_TRACE(network);
        TurboModeManager::shared()->enableTurboMode(false);
        AdsManager::shared()->setupWithAppSettings(settings({{"fullscreen_network", network}}));
        Statuses gated, turboRequest;
        // Clearing the stored date reopens the gate for each network.
        adsTestDefaults().removeObjectForKey(kFullScreenDateShowKey);
        AdsManager::shared()->showFullScreenBannerWithBlock(gated.block());
        advance(AdsManager::kFullScreenAdTimeout - 1);
        EXPECT_EQ(gated(), std::vector<long>{0});
        advance(1);
        EXPECT_EQ(gated(), (std::vector<long>{0, 2}));
        AdsManager::shared()->presentFullScreenBannerToEnableTurboMode(true, turboRequest.block());
        advance(AdsManager::kFullScreenAdTimeout);
        EXPECT_EQ(turboRequest(), std::vector<long>{2});
        EXPECT_TRUE(turbo());
        // The late ad is not shown.
        answerLoads(true);
        EXPECT_EQ(turboRequest(), std::vector<long>{2});
    }
}

// ---- promotions and the removal ----

TEST_F(AdsManagerTest, PromotionsAlternateAtMostOnceADay) {
    // With both promotions enabled, the first setup shows nothing but records type 1 and a date.
    // After that a promotion is due only once more than 86,400 seconds have passed, and the types
    // alternate.
    start();
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings({{"applift", true}, {"click_please", true}}));
    EXPECT_TRUE(log.contains("[AdsManager] NoAdsPromotion"));
    EXPECT_EQ(adsTestDefaults().integerForKey(kLastShowedPromotionTypeKey), 1);
    const auto first = adsTestDefaults().dateForKey(kLastShowedPromotionDateKey);
    ASSERT_TRUE(first);

    advance(86400);  // exactly a day: not due
    EXPECT_EQ(ads->adsPromotionToShow(), NoAdsPromotion);
    advance(1);
    EXPECT_EQ(ads->adsPromotionToShow(), AdsPromotionTypeApplift);
    advance(86401);
    EXPECT_EQ(ads->adsPromotionToShow(), AdsPromotionTypeClickForNoAds);
    advance(86401);
    EXPECT_EQ(ads->adsPromotionToShow(), AdsPromotionTypeApplift);
}

TEST_F(AdsManagerTest, AnOnlyPromotionComesEachDayAndAFutureDateIsDueAtOnce) {
    // With only click_please on, type 2 is recorded. The due popup opens over the drawer and
    // restamps the date, and a stored date in the future counts as due at once.
    start();
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings({{"click_please", true}}));
    EXPECT_EQ(adsTestDefaults().integerForKey(kLastShowedPromotionTypeKey), 2);
    advance(86401);
    ads->presentAdsPromotionIfNeeded();
    EXPECT_TRUE(log.contains("[AdsManager] AdsPromotionTypeClickForNoAds!"));
    ASSERT_TRUE(AdsPopupVC::shownPopup());
    EXPECT_EQ(AdsPopupVC::shownPopup()->titleLabel()->text(), "Plovix");
    EXPECT_EQ(AdsPopupVC::shownPopup()->view()->superview(), app->drawerController()->view());
    EXPECT_DOUBLE_EQ(adsTestDefaults().dateForKey(kLastShowedPromotionDateKey)->timeIntervalSince1970(),
                     NSDate::date().timeIntervalSince1970());
    advance(3600);
    EXPECT_EQ(ads->adsPromotionToShow(), NoAdsPromotion);
    adsTestDefaults().setDate(NSDate::date().dateByAddingTimeInterval(60), kLastShowedPromotionDateKey);
    EXPECT_EQ(ads->adsPromotionToShow(), AdsPromotionTypeClickForNoAds);
}

TEST_F(AdsManagerTest, AnOfferWithNothingAvailableStoresNothing) {
    // A false flag and a non-boolean value leave no promotion: type 0 is stored, and asking later
    // changes no date.
    start();
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings({{"applift", false}, {"click_please", "maybe"}}));
    EXPECT_EQ(adsTestDefaults().integerForKey(kLastShowedPromotionTypeKey), 0);
    advance(86401);
    const auto before = adsTestDefaults().dateForKey(kLastShowedPromotionDateKey);
    EXPECT_EQ(ads->adsPromotionToShow(), NoAdsPromotion);
    EXPECT_EQ(adsTestDefaults().dateForKey(kLastShowedPromotionDateKey), before);
}

TEST_F(AdsManagerTest, APromotionClickRemovesAdsForADay) {
    // The second setup, a day later, shows the due popup. Clicking its banner empties both
    // placeholders, starts the removal and closes the popup after 0.3.
    start();
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings({{"click_please", true}}));
    advance(86401);
    ads->setupWithAppSettings(settings({{"click_please", true}}));
    auto popup = AdsPopupVC::shownPopup();
    ASSERT_TRUE(popup);
    // The popup's banner: the current network's, clicked.
    auto banner = std::dynamic_pointer_cast<GADBannerView>(popup->adsView()->subviews().at(0));
    ASSERT_TRUE(banner);
    answerLoads(true);  // the shell's banners and the popup's
    banner->userClicked();
    EXPECT_TRUE(banners()->subviews().empty());
    EXPECT_TRUE(inneractiveBanners()->subviews().empty());
    EXPECT_TRUE(ads->adsTemporaryRemoved());
    advance(0.3);
    EXPECT_FALSE(AdsPopupVC::shownPopup());

    // For a day: no banner, no gated ad, no promotion; turbo ads still come.
    advance(86400 - 1);
    log.clear();
    ads->setupWithAppSettings(settings({{"click_please", true}}));
    EXPECT_TRUE(banners()->subviews().empty());
    // The setup still stores network index 2 while adding no banner.
    EXPECT_EQ(adsTestDefaults().integerForKey(kAdsNetworkStoredKey), 2);
    EXPECT_TRUE(log.contains("[AdsManager] adsTemporaryRemoved"));
    Statuses gated, turboRequest;
    ads->showFullScreenBannerWithBlock(gated.block());
    EXPECT_TRUE(gated().empty());
    ads->presentFullScreenBannerToEnableTurboMode(true, turboRequest.block());
    // A turbo request still starts a load during the removal.
    EXPECT_EQ(AdServer::pendingLoads().size(), 1u);
    answerLoads(false);

    advance(1);  // the day is over
    EXPECT_FALSE(ads->adsTemporaryRemoved());
    // The removal ends after exactly 86,400 seconds and resets its stored date to the distant
    // past.
    EXPECT_EQ(adsTestDefaults().dateForKey(kClickForNoAdsDateKey), NSDate::distantPast());
    ads->setupWithAppSettings(settings());
    EXPECT_EQ(banners()->subviews().size(), 1u);
}

TEST_F(AdsManagerTest, ThePopupsBannerClickWorksForEveryNetwork) {
    // The popup's banner click starts the removal for the other two networks too; removing the
    // date key first lets each round start with ads allowed.
    start();
    for (auto network : {"revmob", "inneractive"}) {
        SCOPED_TRACE(network);
        adsTestDefaults().removeObjectForKey(kClickForNoAdsDateKey);
        AdsManager::shared()->setupWithAppSettings(settings({{"iphone_network", network}}));
        answerLoads(true);
        auto popup = AdsPopupVC::show();
        answerLoads(true);
        auto adsView = popup->adsView();
        ASSERT_EQ(adsView->subviews().size(), 1u);
        auto ad = adsView->subviews()[0];
        std::shared_ptr<UIButton> picture;
        for (auto& v : ad->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v)) picture = b;
        ASSERT_TRUE(picture);
        picture->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_TRUE(AdsManager::shared()->adsTemporaryRemoved());
        advance(0.3);
        EXPECT_FALSE(AdsPopupVC::shownPopup());
    }
}

TEST_F(AdsManagerTest, ThePromotionPageOpensInPromotionModeOnEitherDevice) {
    // The promotion page address is the server base plus "/applift/show/?r=" and a number from 0
    // to 98. The iPad shows it in its popup on top, the iPhone in a navigation controller.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        start(pad);
        SettingsManager::shared()->saveAndApplySettings({{"srv", server.baseURL()}, {"version", "1.0"}}, nullptr);
        auto ads = AdsManager::shared();
        ads->setupWithAppSettings(settings({{"applift", true}}));
        advance(86401);
        ads->presentAdsPromotionIfNeeded();
        EXPECT_TRUE(log.contains("[AdsManager] AdsPromotionTypeApplift"));
        std::string url;
        if (pad) {
            auto popup = WebViewPopupVC_iPad::presentedViewController();
            ASSERT_TRUE(popup);
            EXPECT_TRUE(popup->promotionMode());
            EXPECT_EQ(popup->view()->superview()->subviews().back(), popup->view());
            url = popup->urlString();
        } else {
            auto nav = std::dynamic_pointer_cast<UINavigationControllerExtended>(
                app->drawerController()->presentedViewController());
            ASSERT_TRUE(nav);
            auto page = std::dynamic_pointer_cast<WebViewController_iPhone>(nav->topViewController());
            ASSERT_TRUE(page);
            EXPECT_TRUE(page->promotionMode());
            url = page->url();
        }
        const std::string prefix = server.baseURL() + "/applift/show/?r=";
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        const int r = std::stoi(url.substr(prefix.size()));
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 98);
        // Shown again: the page is reloaded, not opened twice.
        ads->showAppliftPromotion();
        if (!pad) {
            auto nav = std::dynamic_pointer_cast<UINavigationControllerExtended>(
                app->drawerController()->presentedViewController());
            EXPECT_EQ(nav->viewControllers().size(), 1u);
        }
        // Hiding the iPad popup and restarting keep the next device run independent.
        WebViewPopupVC_iPad::hide();
        restart();
    }
}

TEST_F(AdsManagerTest, TheIPhonePromotionWaitsWhileAnotherScreenIsPresented) {
    // While another controller is presented on the iPhone, the promotion is deferred and stores
    // nothing; after the dismissal it is shown.
    start();
    SettingsManager::shared()->saveAndApplySettings({{"srv", server.baseURL()}, {"version", "1.0"}}, nullptr);
    auto ads = AdsManager::shared();
    ads->setupWithAppSettings(settings({{"applift", true}}));
    advance(86401);
    auto player = std::make_shared<UIViewController>();
    app->drawerController()->presentViewController(player, false);
    const auto type = adsTestDefaults().integerForKey(kLastShowedPromotionTypeKey);
    const auto date = adsTestDefaults().dateForKey(kLastShowedPromotionDateKey);
    ads->presentAdsPromotionIfNeeded();
    EXPECT_EQ(app->drawerController()->presentedViewController(), player);
    EXPECT_EQ(adsTestDefaults().integerForKey(kLastShowedPromotionTypeKey), type);
    EXPECT_EQ(adsTestDefaults().dateForKey(kLastShowedPromotionDateKey), date);
    app->drawerController()->dismissViewControllerAnimated(false);
    advance(1);
    ads->presentAdsPromotionIfNeeded();
    EXPECT_TRUE(
        std::dynamic_pointer_cast<UINavigationControllerExtended>(app->drawerController()->presentedViewController()));
}

}  // namespace

// ---- the presenter: everything the manager shows goes through it ----

namespace {
// Presenter that hands out two plain holder views, records each clear and show call as a string,
// and reports another screen while otherScreen is set.
class RecordingAdsPresenter : public AdsPresenter {
public:
    std::shared_ptr<UIView> bannerHolder(bool inneractive) override { return inneractive ? inneractiveHolder : holder; }
    void clearBannerHolder(bool inneractive) override {
        calls.push_back(inneractive ? "clear inneractive" : "clear");
        auto target = inneractive ? inneractiveHolder : holder;
        // Emptying the holder lets tests see the banners go.
        for (const auto& view : target->subviews()) view->removeFromSuperview();
    }
    bool presentsOtherThanPromotion() override { return otherScreen; }
    void showPromotionPage(const std::string& url) override { calls.push_back("page " + url); }
    void showClickForNoAdsPopup() override { calls.push_back("popup"); }
    void hideClickForNoAdsPopup() override { calls.push_back("hide popup"); }

    std::shared_ptr<UIView> holder = std::make_shared<UIView>(CGRectMake(0, 0, 320, 50));
    std::shared_ptr<UIView> inneractiveHolder = std::make_shared<UIView>(CGRectMake(0, 0, 320, 50));
    bool otherScreen = false;
    std::vector<std::string> calls;
};
}  // namespace

TEST_F(AdsManagerTest, BannersPromotionsAndTheRemovalGoThroughThePresenter) {
    // With a presenter set, the manager uses its holders and calls instead of the shell's
    // placeholders and popups, and clears both holders before building a banner.
    start();
    auto presenter = std::make_shared<RecordingAdsPresenter>();
    AdsManager::setPresenter(presenter);
    auto ads = AdsManager::shared();

    // The first offer of an install shows nothing; the banner lands in the presenter's holder.
    ads->setupWithAppSettings(settings({{"iphone_network", "inneractive"}, {"click_please", true}}));
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"clear", "clear inneractive"}));
    EXPECT_EQ(presenter->inneractiveHolder->subviews().size(), 1u);
    EXPECT_TRUE(presenter->holder->subviews().empty());
    EXPECT_TRUE(banners()->subviews().empty());
    EXPECT_TRUE(inneractiveBanners()->subviews().empty());

    // A due promotion waits while another screen is presented on the iPhone.
    advance(86401);
    presenter->calls.clear();
    presenter->otherScreen = true;
    ads->presentAdsPromotionIfNeeded();
    EXPECT_TRUE(presenter->calls.empty());
    presenter->otherScreen = false;
    ads->presentAdsPromotionIfNeeded();
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"popup"});

    // The promotion click hides the popup and empties both holders.
    presenter->calls.clear();
    ads->didClickedOnAdsFromPromotion();
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"hide popup", "clear", "clear inneractive"}));
    EXPECT_TRUE(presenter->inneractiveHolder->subviews().empty());

    // The applift page gets the server's address with its random number.
    SettingsManager::shared()->saveAndApplySettings({{"srv", server.baseURL()}, {"version", "1.0"}}, nullptr);
    presenter->calls.clear();
    ads->showAppliftPromotion();
    ASSERT_EQ(presenter->calls.size(), 1u);
    EXPECT_EQ(presenter->calls[0].rfind("page " + server.baseURL() + "/applift/show/?r=", 0), 0u)
        << presenter->calls[0];

    // Without a presenter nothing is shown and nothing fails.
    AdsManager::setPresenter(nullptr);
    adsTestDefaults().removeObjectForKey(kClickForNoAdsDateKey);
    ads->setupWithAppSettings(settings());
    ads->showAppliftPromotion();
    ads->showPleaseClickPromotion();
    EXPECT_TRUE(AdsPopupVC::shownPopup() == nullptr);
}

// The video-unit popup over a details screen: its body height and report
// button by kind of title and device, one popup at a time, the fades, the
// full-screen ad gate with its loading overlay, and the problem report page.
// The ad clients are scripted: each load waits until the test answers it.
#include <gtest/gtest.h>

#include "Categories/NSBundle+AppInfo.h"
#include "Categories/UIViewController+ActivityIndicator.h"
#include "Controllers/Common/VideoUnitPopup/VideoUnitPopupViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/AdsManager.h"
#include "Plovix/Controllers/Downloads/VideoUnitPanelTestSupport.h"
#include "Services/Ads/AdServer.h"

namespace {

class VideoUnitPopupTest : public VideoUnitPanelTest {
protected:
    void SetUp() override {
        VideoUnitPanelTest::SetUp();
        AdServer::setScripted(true);
        // An episode's refresh finds nothing new: the stored versions stand.
        server.get("/api/serials/e/", FixtureServer::Response::withStatus(500));
    }

    void TearDown() override {
        VideoUnitPopupViewController::hide();
        WebViewPopupVC_iPad::hide();
        while (AdServer::completeNextLoad(std::nullopt)) {
        }
        drainMainQueue();
        popupPanel.reset();
        VideoUnitPanelTest::TearDown();
    }

    // Full-screen ads on, asked of the network given, with no banner.
    static void enableFullScreenAds(const char* network = "revmob") {
        NSUserDefaults::standardUserDefaults().removeObjectForKey(kFullScreenDateShowKey);
        AdsManager::shared()->setupWithAppSettings({{"fullscreen_enabled", true},
                                                    {"fullscreen_interval", 5},
                                                    {"fullscreen_network", network},
                                                    {"revmob_app_id", "rm-app"},
                                                    {"inneractive_iphone_fullscreen_id", "ia-iphone-full"},
                                                    {"inneractive_ipad_fullscreen_id", "ia-ipad-full"}});
    }

    // An episode (season 2, episode 5 of show 123) or a music video, with one
    // version that resolves.
    std::shared_ptr<VideoUnitEntity> unitOfType(std::int64_t type, std::int64_t titleId = 123) {
        auto unit = unitOf(type, titleId, type == 1 ? "Lorem Show" : "Dolor Artist", 2, 5);
        unit->setLanguagesStored(true);
        resolvable(unit, titleId * 100 + 1, "en");
        save();
        return unit;
    }

    // The details screen with the popup opened over it for the unit.
    std::shared_ptr<VideoUnitPopupViewController> openPopup(const std::shared_ptr<VideoUnitEntity>& unit,
                                                            VideoUnitPopupViewController::CloseHandler handler = {}) {
        if (!host) {
            host = std::make_shared<PanelHost>();
            showInWindow(host);
        }
        auto popup = VideoUnitPopupViewController::showOnViewController(*host, unit, std::move(handler));
        popupPanel = popup->videoUnitViewController();
        panel = popupPanel;
        window->layoutIfNeeded();
        return popup;
    }

    // Until the panel's refresh has ended and the fades are over.
    void settled() {
        refreshed();
        advance(1);
        window->layoutIfNeeded();
    }

    static std::shared_ptr<UIView> overlayOf(const std::shared_ptr<VideoUnitPopupViewController>& popup) {
        auto overlay = pbActivityIndicator(*popup);
        return overlay && overlay->superview() ? overlay : nullptr;
    }

    std::shared_ptr<VideoUnitController> popupPanel;
};

TEST_F(VideoUnitPopupTest, TheBodyHeightAndReportButtonFollowTheKindOfTitleAndDevice) {
    struct Case {
        bool pad;
        std::int64_t type;
        CGFloat height;
        bool reportShown;  // once the panel allows reports
    };
    const Case cases[] = {
        {false, 1, 379, true}, {false, 2, 344, false}, {true, 1, 555, true},
        {true, 2, 475, false}, {false, 0, 0, true},    {true, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pad ? "iPad" : "iPhone") + " type " + std::to_string(c.type));
        if (c.pad)
            useIPad();
        else
            UIDevice::configure(UIDeviceSettings::iPhone());
        host.reset();
        auto popup = openPopup(unitOfType(c.type, 700 + c.type + (c.pad ? 10 : 0)));
        settled();
        EXPECT_EQ(popup->artwrokType(), static_cast<ArtworkType>(c.type));
        EXPECT_EQ(popup->heightConstraint()->constant(), c.height);
        auto body = popup->mainContainerView();
        EXPECT_EQ(body->height(), c.height);
        // At the host's size, the body centred, the panel under the close bar.
        EXPECT_TRUE(CGRectEqualToRect(popup->view()->frame(), host->view()->bounds()));
        EXPECT_NEAR(body->center().y, popup->view()->height() / 2, 1);
        EXPECT_EQ(popupPanel->view()->superview(), body);
        EXPECT_EQ(popupPanel->view()->frame().origin.y, VideoUnitPopupViewController::kPanelTop);
        EXPECT_EQ(!popup->reportProblemButton()->isHidden(), c.reportShown);
        VideoUnitPopupViewController::hide();
    }
}

TEST_F(VideoUnitPopupTest, TheBodyStaysCentredWhenTheIPadTurns) {
    useIPad();
    auto popup = openPopup(unitOfType(1));
    settled();
    host->view()->setFrame(CGRectMake(0, 0, 1024, 768));
    window->layoutIfNeeded();
    auto body = popup->mainContainerView();
    EXPECT_TRUE(CGRectEqualToRect(popup->view()->frame(), CGRectMake(0, 0, 1024, 768)));
    EXPECT_TRUE(CGRectEqualToRect(body->frame(), CGRectMake(258, 106, 508, 555)));
}

TEST_F(VideoUnitPopupTest, TheReportButtonShowsOnlyForEpisodesThePanelAllows) {
    struct Case {
        std::int64_t type;
        bool allowed;
        bool shown;
    };
    auto showPopup = openPopup(unitOfType(1));
    settled();
    EXPECT_FALSE(showPopup->reportProblemButton()->isHidden());  // a version the panel can offer
    VideoUnitPopupViewController::hide();
    auto musicPopup = openPopup(unitOfType(2, 124));
    settled();
    EXPECT_TRUE(musicPopup->reportProblemButton()->isHidden());
    VideoUnitPopupViewController::hide();

    for (const auto& c : {Case{1, true, true}, Case{1, false, false}, Case{2, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(std::to_string(c.type) + (c.allowed ? " allowed" : " not allowed"));
        auto popup = openPopup(unitOfType(c.type, 130 + c.type));
        settled();
        popup->canReportAboutProblems(!c.allowed);
        popup->canReportAboutProblems(c.allowed);
        EXPECT_EQ(!popup->reportProblemButton()->isHidden(), c.shown);
        VideoUnitPopupViewController::hide();
    }

    // A unit without any version: the panel has nothing to report on.
    auto bare = unitOf(1, 150, "Bare Show", 1, 1);
    bare->setLanguagesStored(true);
    save();
    auto popup = openPopup(bare);
    settled();
    EXPECT_TRUE(popup->reportProblemButton()->isHidden());
}

TEST_F(VideoUnitPopupTest, ASecondPopupReplacesTheFirstAfterItsCloseHandler) {
    std::vector<std::string> events;
    auto first = openPopup(unitOfType(1), [&] {
        events.push_back("first closed");
        // The first is still the one shown while its handler runs.
        EXPECT_TRUE(VideoUnitPopupViewController::shownPopup());
    });
    settled();
    std::weak_ptr<VideoUnitPopupViewController> weakFirst = first;
    std::weak_ptr<VideoUnitController> weakPanel = first->videoUnitViewController();
    auto firstView = first->view();
    first.reset();
    popupPanel.reset();
    panel.reset();

    auto unit = unitOfType(2, 124);
    events.push_back("opening second");
    auto second = openPopup(unit, [&] { events.push_back("second closed"); });
    EXPECT_EQ(events, (std::vector<std::string>{"opening second", "first closed"}));
    // The first went without a fade, with its panel.
    EXPECT_FALSE(firstView->superview());
    EXPECT_EQ(firstView->alpha(), 0);
    EXPECT_TRUE(weakFirst.expired());
    EXPECT_EQ(VideoUnitPopupViewController::shownPopup(), second);
    std::size_t popups = 0;
    for (const auto& view : host->view()->subviews()) popups += view == second->view();
    EXPECT_EQ(popups, 1u);
    EXPECT_EQ(host->view()->subviews().size(), 1u);

    // The second fades in over 0.3 seconds and out the same way from CLOSE.
    EXPECT_EQ(second->view()->layer()->presentationLayer()->opacity(), 0);
    advance(0.3);
    EXPECT_EQ(second->view()->alpha(), 1);
    settled();
    window->tapView(*second->closeButton());
    advance(0.29);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(second->view()->superview());
    advance(0.02);
    EXPECT_EQ(events.back(), "second closed");
    EXPECT_FALSE(second->view()->superview());
    EXPECT_FALSE(VideoUnitPopupViewController::shownPopup());
    // Closing again, or hiding with none shown, changes nothing.
    second->hidePopup(false);
    VideoUnitPopupViewController::hide();
    EXPECT_EQ(events.size(), 3u);
    if (!weakPanel.expired()) ADD_FAILURE() << "the first popup's panel outlived it";
}

TEST_F(VideoUnitPopupTest, WatchingWhileTheAdLoadsShowsTheOverlayUntilTheAdIsShownOrFails) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "ad shown" : "ad failed");
        enableFullScreenAds();
        auto popup = openPopup(unitOfType(1, shown ? 123 : 124));
        settled();
        ASSERT_EQ(AdServer::pendingLoads().size(), 1u);
        EXPECT_TRUE(popupPanel->waitForFullScreenBunnerLoading());
        EXPECT_FALSE(overlayOf(popup));

        window->tapView(*popupPanel->watchButton());
        drainMainQueue();
        EXPECT_FALSE(shownPlayer());
        auto overlay = overlayOf(popup);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->superview(), popup->view());

        AdServer::completeNextLoad(shown ? std::optional(AdServer::testCreative()) : std::nullopt);
        drainMainQueue();
        advance(1);
        EXPECT_FALSE(popupPanel->waitForFullScreenBunnerLoading());
        EXPECT_FALSE(overlayOf(popup));
        EXPECT_FALSE(overlay->superview());
        VideoUnitPopupViewController::hide();
        // The ad's own screen goes with the next case.
        for (auto view : window->subviews())
            if (view != host->view()) view->removeFromSuperview();
    }
}

TEST_F(VideoUnitPopupTest, AnAdThatNeverAnswersHoldsNeitherTheCloseNorThePopup) {
    enableFullScreenAds("inneractive");
    int closed = 0;
    // Closed while the ad still loads: at once, and the popup goes.
    auto popup = openPopup(unitOfType(1), [&] { ++closed; });
    settled();
    EXPECT_TRUE(popupPanel->waitForFullScreenBunnerLoading());
    std::weak_ptr<VideoUnitPopupViewController> weak = popup;
    popup.reset();
    window->tapView(*VideoUnitPopupViewController::shownPopup()->closeButton());
    advance(0.31);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(VideoUnitPopupViewController::shownPopup());
    popupPanel.reset();
    panel.reset();
    EXPECT_TRUE(weak.expired());
    // The ad's late end reaches nobody.
    advance(AdsManager::kFullScreenAdTimeout);
    EXPECT_EQ(closed, 1);

    // A watch tap while it loads: the overlay covers the popup until the ad
    // gives up, and then the popup closes as ever.
    enableFullScreenAds("inneractive");
    popup = openPopup(unitOfType(1, 124), [&] { ++closed; });
    settled();
    window->tapView(*popupPanel->watchButton());
    ASSERT_TRUE(overlayOf(popup));
    advance(AdsManager::kFullScreenAdTimeout);
    EXPECT_FALSE(overlayOf(popup));
    EXPECT_FALSE(popupPanel->waitForFullScreenBunnerLoading());
    window->tapView(*popup->closeButton());
    advance(0.31);
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(VideoUnitPopupViewController::shownPopup());
}

TEST_F(VideoUnitPopupTest, TheReportAddressCarriesTheEpisodeUnderTheServerRoot) {
    EXPECT_EQ(VideoUnitPopupViewController::reportProblemURL("123", "37", "2", "5"),
              server.baseURL() + "/api/plovix/report_problem/?type=tv&id=123&version=37&season=2&episode=5");
    // A version text cannot add parameters of its own.
    EXPECT_EQ(VideoUnitPopupViewController::reportProblemURL("123", "3.7&id=9", "2", "5"),
              server.baseURL() + "/api/plovix/report_problem/?type=tv&id=123&version=3.7%26id%3D9&season=2&episode=5");

    const std::string expected =
        server.baseURL() + "/api/plovix/report_problem/?type=tv&id=123&version=" + appVersion(NSBundle::mainBundle()) +
        "&season=2&episode=5";
    ASSERT_FALSE(appVersion(NSBundle::mainBundle()).empty());
    // iPhone: the page in a navigation stack presented by the window's root.
    auto popup = openPopup(unitOfType(1));
    settled();
    window->tapView(*popup->reportProblemButton());
    auto nav = std::dynamic_pointer_cast<UINavigationControllerExtended>(host->presentedViewController());
    ASSERT_TRUE(nav);
    auto page = std::dynamic_pointer_cast<WebViewController_iPhone>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), expected);
    host->dismissViewControllerAnimated(false);
    VideoUnitPopupViewController::hide();

    // iPad: the web popup over the video-unit popup.
    useIPad();
    host.reset();
    popup = openPopup(unitOfType(1));
    settled();
    window->tapView(*popup->reportProblemButton());
    auto web = WebViewPopupVC_iPad::presentedViewController();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->urlString(), expected);
    EXPECT_EQ(web->titleString(), "REPORT PROBLEM");
    EXPECT_EQ(web->view()->superview(), popup->view());
}

class VideoUnitPopupSnapshotTest : public VideoUnitPopupTest {
protected:
    void SetUp() override {
        VideoUnitPopupTest::SetUp();
        FontMetrics::setShared(nullptr);
    }
    void shoot(const std::string& name) {
        auto unit = unitOf(1, 123, "Lorem Show", 2, 5);
        unit->setLanguagesStored(true);
        for (const char* name : {"de", "en"}) resolvable(unit, name[0] == 'd' ? 61 : 62, name);
        save();
        host = std::make_shared<PanelHost>();
        showInWindow(host);
        host->view()->setBackgroundColor(UIColor::colorWithHexString("6d6d6d"));
        openPopup(unit);
        settled();
        expectLooksAsKept(name, "tests/Plovix/Controllers/VideoUnitPopup/Snapshots");
    }
};

TEST_F(VideoUnitPopupSnapshotTest, AnEpisodeOnTheIPhone) { shoot("VideoUnitPopup_iPhone_episode"); }

TEST_F(VideoUnitPopupSnapshotTest, AnEpisodeOnTheIPad) {
    useIPad();
    shoot("VideoUnitPopup_iPad_episode");
}

}  // namespace

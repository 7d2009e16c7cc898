// The banner at the bottom of the shell and the targeting question, drawn on
// each device and held against the pictures kept in Snapshots/ (looked at
// when they were made).
#include "Controllers/Common/AdvTargetingControllers/AdvTargetingPopupVC.h"
#include "Managers/AdsManager.h"
#include "Plovix/ShellTestSupport.h"
#include "Services/Ads/AdServer.h"
#include "Support/FakeImageLoader.h"
#include "Support/KeptPicture.h"
#include "UIKit/CGImage.h"
#include "UIKit/FontMetrics.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {

// A banner creative: blue with a yellow frame and band, as the ad host draws them.
AdCreative adsSnapshotCreative(std::size_t w, std::size_t h) {
    std::vector<std::uint8_t> pixels(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const bool frame = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
            const bool band = y > h / 3 && y < 2 * h / 3 && (x * 7 / w) % 2 == 1;
            auto* p = pixels.data() + (y * w + x) * 4;
            if (frame || band)
                p[0] = 0xff, p[1] = 0xc8, p[2] = 0x01;
            else
                p[0] = 0x1d, p[1] = 0x5f, p[2] = 0xa8;
            p[3] = 255;
        }
    auto image = std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return AdCreative{UIImage::imageWithCGImage(image, 1), "http://ads.example/click"};
}

class AdsSnapshotTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        FontMetrics::setShared(nullptr);
        images = FakeImageLoader::install();
        AdServer::setScripted(true);
    }
    void TearDown() override {
        advance(10);
        FakeImageLoader::uninstall();
        ShellTest::TearDown();
    }

    std::shared_ptr<AppDelegate> start(bool pad) {
        UIDevice::configure(pad ? UIDeviceSettings::iPad() : UIDeviceSettings::iPhone());
        auto app = launch();
        EXPECT_TRUE(waitForSettingsStep(*app));
        return app;
    }

    void expectLooksAsKept(const AppDelegate& app, const std::string& name) {
        advance(1);
        app.window()->layoutIfNeeded();
        auto shot = ModalOverlay::renderScreen(*app.window(), UIScreen::mainScreen()->bounds().size, 1);
        ASSERT_TRUE(shot);
        ::expectLooksAsKept(shot, "tests/Plovix/Views/Snapshots", name);
    }

    std::shared_ptr<FakeImageLoader> images;
};

// The section's screen is hidden: the picture is of the banner and the shell's frame only.
TEST_F(AdsSnapshotTest, TheBannerSitsAtTheBottomOfTheShell) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        auto app = start(pad);
        AdsManager::shared()->setupWithAppSettings(
            {{"iphone_network", "admob"}, {"ipad_network", "admob"}, {"admob_320_id", "a"}, {"admob_728_id", "b"}});
        AdServer::completeNextLoad(pad ? adsSnapshotCreative(728, 90) : adsSnapshotCreative(320, 50));
        drainMainQueue();
        if (auto centre = app->drawerController()->centerViewController()) centre->view()->setHidden(true);
        expectLooksAsKept(*app, pad ? "Banner_iPad" : "Banner_iPhone");
        restart();
    }
}

TEST_F(AdsSnapshotTest, TheTargetingQuestionOverTheShell) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        auto app = start(pad);
        AdvTargetingPopupVC::showOnViewController(*app->window()->rootViewController());
        expectLooksAsKept(*app, pad ? "TargetingPopup_iPad" : "TargetingPopup_iPhone");
        restart();
    }
}

}  // namespace

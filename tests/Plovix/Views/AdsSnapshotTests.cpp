// The targeting question, drawn on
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

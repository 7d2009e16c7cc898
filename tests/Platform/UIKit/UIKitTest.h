#pragma once
// The fixture of the UIKit tests: the iPhone by default, fixed font metrics
// where a test asks for them, a window on the main screen.
#include <memory>

#include "Support/PlovixTest.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

class UIKitTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
    }
    std::shared_ptr<FixedFontMetrics> fixedMetrics(double charWidthEm = 0.5) {
        auto m = std::make_shared<FixedFontMetrics>(charWidthEm, 0.8, -0.2, 0);
        FontMetrics::setShared(m);
        return m;
    }
    std::shared_ptr<UIWindow> makeWindow() {
        auto w = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        w->makeKeyAndVisible();
        return w;
    }
};

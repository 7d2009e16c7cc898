#pragma once
// A fixture for the interface kit: a device of a chosen idiom, fixed font
// metrics, and a key window with a root controller whose view fills it.
#include <memory>

#include "Support/PlovixTest.h"
#include "UIKit/FixedFontMetrics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

class KitTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        useDevice(UIDeviceSettings::iPhone());
        metrics = std::make_shared<FixedFontMetrics>();
        FontMetrics::setShared(metrics);
    }
    void TearDown() override {
        // Lets every running fade and delayed call end while its objects live.
        advance(10);
        window.reset();
        root.reset();
        PlovixTest::TearDown();
    }

    void useDevice(const UIDeviceSettings& settings) { UIDevice::configure(settings); }

    // A key window over the main screen with a plain root controller.
    void makeWindow() {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setFrame(window->bounds());
    }

    // The presentation value of a view's alpha now.
    static double shownAlpha(const UIView& view) { return view.layer()->presentationLayer()->opacity(); }

    std::shared_ptr<FixedFontMetrics> metrics;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

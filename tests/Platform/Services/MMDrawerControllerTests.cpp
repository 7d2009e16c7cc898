// The side-drawer container: opening, closing, replacing the centre, the
// visual-state callback and the gesture masks.
#include <memory>
#include <vector>

#include "Services/Drawer/MMDrawerController.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {
// One visual-state callback: which side, and the open fraction from 0 to 1.
struct Report {
    MMDrawerSide side;
    CGFloat percent;
};
}  // namespace

class DrawerContainerTest : public PlovixTest {
protected:
    // The device is configured first, so the screen bounds read for the window below are the
    // iPhone's.
    void SetUp() override {
        PlovixTest::SetUp();
        UIDevice::configure(UIDeviceSettings::iPhone());
        centerRoot = std::make_shared<UIViewController>();
        center = std::make_shared<UINavigationController>(centerRoot);
        left = std::make_shared<UIViewController>();
        drawer = std::make_shared<MMDrawerController>(center, left);
        // Captures `this`, so every visual-state report lands in `reports` for the test to read.
        drawer->setDrawerVisualStateBlock([this](MMDrawerController&, MMDrawerSide side, CGFloat p) {
            reports.push_back({side, p});
        });
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(drawer);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<UIViewController> centerRoot;
    std::shared_ptr<UINavigationController> center;
    std::shared_ptr<UIViewController> left;
    std::shared_ptr<MMDrawerController> drawer;
    std::shared_ptr<UIWindow> window;
    std::vector<Report> reports;
};

TEST_F(DrawerContainerTest, DefaultsAndTheLeftDrawerLoadedAtOnce) {
    auto other = std::make_shared<UIViewController>();
    MMDrawerController fresh(std::make_shared<UIViewController>(), other);
    // Building the controller loads the left drawer's view at once, not on first open.
    EXPECT_TRUE(other->isViewLoaded());
    EXPECT_EQ(fresh.maximumLeftDrawerWidth(), 280);
    EXPECT_EQ(fresh.maximumRightDrawerWidth(), 280);
    EXPECT_TRUE(fresh.showsShadow());
    EXPECT_EQ(fresh.openSide(), MMDrawerSideNone);
    // Both masks default to 0, so no gesture opens or closes a drawer until a test sets one.
    EXPECT_EQ(fresh.openDrawerGestureModeMask(), 0u);
    EXPECT_EQ(fresh.closeDrawerGestureModeMask(), 0u);
}

TEST_F(DrawerContainerTest, ToggleOpensAndClosesWithTheCallbackFractions) {
    bool done = false;
    drawer->toggleDrawerSide(MMDrawerSideLeft, true, [&](bool finished) { done = finished; });
    // An animated open reports twice before any time passes: 0 at the start and 1 at the target.
    // The completion waits until advance(1).
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].side, MMDrawerSideLeft);
    EXPECT_EQ(reports[0].percent, 0);
    EXPECT_EQ(reports[1].percent, 1);
    EXPECT_FALSE(done);
    advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideLeft);
    EXPECT_EQ(drawer->visibleLeftDrawerWidth(), 280);
    EXPECT_FALSE(left->view()->isHidden());

    reports.clear();
    drawer->toggleDrawerSide(MMDrawerSideLeft, true);
    advance(1);
    // Closing reports only the target fraction 0, and the closed drawer's view is hidden again.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].percent, 0);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
    EXPECT_EQ(drawer->visibleLeftDrawerWidth(), 0);
    EXPECT_TRUE(left->view()->isHidden());

    // No right drawer: nothing to open.
    bool answered = true;
    drawer->toggleDrawerSide(MMDrawerSideRight, true, [&](bool finished) { answered = finished; });
    // With no right drawer, the completion is called at once with false and nothing opens.
    EXPECT_FALSE(answered);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
}

TEST_F(DrawerContainerTest, ReplacingTheCentreOfAnOpenDrawerClosesIt) {
    drawer->openDrawerSide(MMDrawerSideLeft, false);
    ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
    auto replacement = std::make_shared<UIViewController>();
    bool done = false;
    drawer->setCenterViewController(replacement, true, [&](bool) { done = true; });
    EXPECT_EQ(drawer->centerViewController(), replacement);
    // The swap happens at once, even while the drawer is still closing: the new controller is
    // inside the centre container, and the old one has left both the view tree and its parent.
    EXPECT_TRUE(replacement->view()->isDescendantOfView(drawer->centerContainerView().get()));
    EXPECT_FALSE(center->view()->superview());
    EXPECT_EQ(center->parentViewController(), nullptr);
    EXPECT_FALSE(done);
    advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);

    // A closed drawer swaps at once.
    auto third = std::make_shared<UIViewController>();
    done = false;
    drawer->setCenterViewController(third, true, [&](bool) { done = true; });
    // The completion ran synchronously because no close animation was needed.
    EXPECT_TRUE(done);
    EXPECT_EQ(drawer->centerViewController(), third);
}

TEST_F(DrawerContainerTest, OpenGestureMasksDecideByWhereThePanStarts) {
    struct Case {
        unsigned mask;
        CGPoint point;
        bool allowed;
    } cases[] = {
        {8, {5, 300}, true},     // bezel strip
        {8, {160, 300}, false},  // centre content
        {8, {160, 40}, false},   // navigation bar
        {2, {160, 40}, true},   {2, {160, 300}, false}, {4, {160, 300}, true},
        {30, {160, 300}, true}, {30, {160, 40}, true},  {16, {5, 300}, false},  // custom without a callback
        {0, {5, 300}, false},
    };
    for (auto& c : cases) {
        drawer->setOpenDrawerGestureModeMask(c.mask);
        EXPECT_EQ(drawer->openGestureAllowedAt(c.point), c.allowed)
            << c.mask << " at " << c.point.x << "," << c.point.y;
    }
}

TEST_F(DrawerContainerTest, CloseGestureMasksWhileOpen) {
    drawer->openDrawerSide(MMDrawerSideLeft, false);
    struct Case {
        unsigned mask;
        CGPoint point;
        bool tap;
        bool allowed;
    } cases[] = {
        {254, {300, 300}, true, true},   // tap on the centre
        {254, {100, 300}, false, true},  // pan on the drawer
        {32, {300, 300}, true, true},   {32, {300, 300}, false, false}, {64, {100, 300}, false, true},
        {64, {300, 300}, false, false}, {16, {300, 40}, true, true},  // tap on the bar
        {0, {300, 300}, true, false},
    };
    for (auto& c : cases) {
        drawer->setCloseDrawerGestureModeMask(c.mask);
        EXPECT_EQ(drawer->closeGestureAllowedAt(c.point, c.tap), c.allowed) << c.mask;
    }
}

TEST_F(DrawerContainerTest, ABezelPanOpensTheDrawerAndReportsItsProgress) {
    drawer->setOpenDrawerGestureModeMask(8);
    drawer->setCloseDrawerGestureModeMask(254);
    // A 200-point drag from x = 5 in 10 steps starts inside the bezel strip that mask 8 allows;
    // the fractions it reports must never decrease.
    window->drag({5, 300}, {205, 300}, 10);
    ASSERT_GE(reports.size(), 3u);
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].percent, reports[i - 1].percent);
    advance(1);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideLeft);

    // A pan in the middle of the content does not open it on this mask.
    drawer->closeDrawerAnimated(false);
    reports.clear();
    // Starting at x = 160 falls outside the strip, so the pan neither moves the drawer nor
    // produces any report.
    window->drag({160, 300}, {300, 300}, 10);
    advance(1);
    EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
    EXPECT_TRUE(reports.empty());
}

// The swinging door of the menu and the badge fading while the drawer moves.
#include <cmath>

#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/Parent/UIViewControllerExtended.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {
// Logs each value passed to the badge update, then forwards it to the base class so its normal
// handling still runs.
class RecordingScreen : public UIViewControllerExtended {
public:
    void updateViewsWithPersentsVisible(CGFloat alpha) override {
        seen.push_back(alpha);
        UIViewControllerExtended::updateViewsWithPersentsVisible(alpha);
    }
    std::vector<CGFloat> seen;
};

// Walks all 16 entries from m11 onward, relying on CATransform3D's entries being laid out m11…m44
// in row order. Entry i is row i / 4 + 1, column i % 4 + 1, and each must match within 1e-9.
void expectMatrix(const CATransform3D& t, const CATransform3D& e) {
    const CGFloat* a = &t.m11;
    const CGFloat* b = &e.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "entry " << i;
}
}  // namespace

class DrawerExtendedTest : public PlovixTest {};

TEST_F(DrawerExtendedTest, DoorTransformMatrices) {
    // Fully open: not turned; moved back by half a width, which makes up for
    // the anchor point at the hinge edge.
    CATransform3D flat = CATransform3DIdentity;
    // The perspective entry every expected matrix in this test carries, with or without a turn.
    flat.m34 = -0.001;
    // The two entries are ±140 × -0.001, the perspective term times half of the 280 width. The
    // sign of the shift flips with the side, as the right-side case below shows.
    flat.m31 = -0.14, flat.m41 = 140;
    expectMatrix(DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 1, 280), flat);
    flat.m31 = 0.14, flat.m41 = -140;
    expectMatrix(DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideRight, 1, 280), flat);

    // Closed: turned 90 degrees about y, then shifted half the width.
    CATransform3D closedLeft{};
    // The entries of a quarter turn about y (cosine 0, sine 1) combined with the same perspective
    // term and a 140 shift, for a left menu 280 wide at progress 0.
    closedLeft.m11 = 0.14, closedLeft.m13 = 1, closedLeft.m14 = -0.001;
    closedLeft.m22 = 1;
    closedLeft.m31 = -1, closedLeft.m33 = 0;
    closedLeft.m41 = -140, closedLeft.m44 = 1;
    expectMatrix(DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 0, 280), closedLeft);

    // Stretched past full width: a horizontal scale, moved half a width outwards.
    CATransform3D stretched = CATransform3DIdentity;
    // Past full width the expected matrix has no perspective term, and its x scale is the progress
    // itself, 1.25.
    stretched.m11 = 1.25;
    stretched.m41 = 140;
    expectMatrix(DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 1.25, 280), stretched);
    stretched.m41 = -140;
    expectMatrix(DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideRight, 1.25, 280), stretched);
}

TEST_F(DrawerExtendedTest, ClosedDoorCollapsesOntoTheLineHalfAWidthLeft) {
    auto t = DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 0, 280);
    // At progress 0 the door is edge-on. Points at x 0, -70 and -280 must all land on x -140, half
    // of the 280 width.
    for (CGFloat x : {0.0, -70.0, -280.0}) EXPECT_NEAR(CATransform3DApplyToPoint(t, {x, 10}).x, -140, 1e-9);
    auto half = DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 0.5, 280);
    // Worked case: 280 × 0.5 − 280 / 2 = 0, so at half open the door has no x shift.
    EXPECT_NEAR(half.m41, 0, 1e-9);  // x offset w * p - w / 2
}

TEST_F(DrawerExtendedTest, TheCallbackTurnsTheMenuAndFadesTheTopScreensBadge) {
    // The device settings must be in place before the drawer is built; the rasterization scale
    // checked below is the one expected under these iPhone settings.
    UIDevice::configure(UIDeviceSettings::iPhone());
    auto screen = std::make_shared<RecordingScreen>();
    auto nav = std::make_shared<UINavigationControllerExtended>(screen);
    auto menu = std::make_shared<UIViewController>();
    auto drawer = std::make_shared<DrawerControllerExtended>(nav, menu);
    drawer->loadViewIfNeeded();

    auto door = DrawerVisualStateExtended::swingingDoorVisualStateBlock();
    // The badge receives 1 minus the progress. For 0.25 that gives 0.75.
    door(*drawer, MMDrawerSideLeft, 0.25);
    // For 1.5 it gives 1 − 1.5 = -0.5, which is passed on without being clamped to 0.
    door(*drawer, MMDrawerSideLeft, 1.5);
    ASSERT_EQ(screen->seen.size(), 2u);
    EXPECT_DOUBLE_EQ(screen->seen[0], 0.75);
    EXPECT_DOUBLE_EQ(screen->seen[1], -0.5);  // stretched: below 0
    auto& layer = menu->view()->layer();
    EXPECT_EQ(layer->anchorPoint(), CGPointMake(1.0, 0.5));
    EXPECT_TRUE(layer->shouldRasterize());
    EXPECT_EQ(layer->rasterizationScale(), 2);
    // The layer keeps only the last call's transform, here progress 1.5 at the menu width of 280.
    expectMatrix(layer->transform(), DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSideLeft, 1.5, 280));

    // Only the top screen of a navigation stack hears it; other centres are left alone.
    auto pushed = std::make_shared<RecordingScreen>();
    // After the push, the new screen is the top of the stack, so only it may receive the next
    // value.
    nav->pushViewController(pushed, false);
    // Progress 0.4 reaches the top screen as 1 − 0.4 = 0.6, while the first screen's log stays at
    // its two earlier entries.
    DrawerVisualStateExtended::updateBadgeValueWithController(nav.get(), 0.4);
    EXPECT_EQ(pushed->seen, std::vector<CGFloat>{0.6});
    EXPECT_EQ(screen->seen.size(), 2u);
    auto plain = std::make_shared<RecordingScreen>();
    // A centre that is not a navigation controller receives nothing.
    DrawerVisualStateExtended::updateBadgeValueWithController(plain.get(), 0.4);
    EXPECT_TRUE(plain->seen.empty());
}

TEST_F(DrawerExtendedTest, RotationOnlyOnAnIPad) {
    auto make = [] {
        // A drawer with a plain centre and no menu is enough to read its orientation answers.
        return std::make_shared<DrawerControllerExtended>(std::make_shared<UIViewController>(), nullptr);
    };
    UIDevice::configure(UIDeviceSettings::iPad());
    // 30 is UIKit's all-orientations mask (2 + 4 + 8 + 16), while 2 on the iPhone is portrait
    // alone.
    EXPECT_EQ(make()->supportedInterfaceOrientations(), 30u);
    UIDevice::configure(UIDeviceSettings::iPhone());
    EXPECT_EQ(make()->supportedInterfaceOrientations(), 2u);
    // The iPhone still answers yes to autorotation; only the mask above limits it to portrait.
    EXPECT_TRUE(make()->shouldAutorotate());
}

// The menu opens flat at the left edge, at its width and the screen's height,
// and takes the touches on its rows, before and after any number of turns,
// whether the turn finds it open or closed.
TEST_F(DrawerExtendedTest, TheMenuKeepsItsPlaceThroughRotations) {
    UIDevice::configure(UIDeviceSettings::iPad());
    auto nav = std::make_shared<UINavigationControllerExtended>(std::make_shared<UIViewControllerExtended>());
    auto menu = std::make_shared<UIViewController>();
    auto drawer = std::make_shared<DrawerControllerExtended>(nav, menu);
    drawer->setShowsShadow(false);
    // The drawer's visual state block forwards each callback to the swinging-door block, so every
    // open, close and turn passes through the door transform.
    drawer->setDrawerVisualStateBlock([](MMDrawerController& d, MMDrawerSide side, CGFloat p) {
        DrawerVisualStateExtended::swingingDoorVisualStateBlock()(d, side, p);
    });
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(drawer);
    window->makeKeyAndVisible();
    // The row spans the menu's 280 width at y 600 to 650 and widens with it. It is the target of
    // the hit test in the open-state checks.
    auto row = std::make_shared<UIView>(CGRectMake(0, 600, 280, 50));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    menu->view()->addSubview(row);

    auto expectOpen = [&](CGSize screen) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        ASSERT_EQ(drawer->openSide(), MMDrawerSideLeft);
        EXPECT_EQ(window->bounds().size, screen);
        const CGRect menuFrame = menu->view()->convertRectToView(menu->view()->bounds(), window.get());
        EXPECT_NEAR(menuFrame.origin.x, 0, 1e-6);
        EXPECT_NEAR(menuFrame.origin.y, 0, 1e-6);
        EXPECT_NEAR(menuFrame.size.width, 280, 1e-6);
        EXPECT_NEAR(menuFrame.size.height, screen.height, 1e-6);
        // While open, the centre is pushed right by exactly the menu width, at the full screen
        // size.
        EXPECT_EQ(drawer->centerContainerView()->frame(), CGRectMake(280, 0, screen.width, screen.height));
        EXPECT_EQ(drawer->visibleLeftDrawerWidth(), 280);
        // The point (140, 625) lies in the middle of the row. Getting the row back shows the menu,
        // not a leftover transformed layer, takes the touch.
        EXPECT_EQ(window->hitTest(CGPointMake(140, 625), nullptr), row);
    };
    auto open = [&] {
        drawer->openDrawerSide(MMDrawerSideLeft, true);
        // One second of simulated time lets the open animation finish before anything is checked.
        advance(1);
    };
    auto close = [&] {
        drawer->closeDrawerAnimated(true);
        advance(1);
        EXPECT_EQ(drawer->openSide(), MMDrawerSideNone);
        EXPECT_EQ(drawer->centerContainerView()->frame(),
                  CGRectMake(0, 0, window->bounds().size.width, window->bounds().size.height));
    };
    auto turn = [&](UIDeviceOrientation o) {
        UIDevice::currentDevice()->setOrientation(o);
        // The rotation's duration plus 0.1 s, so the turn and the relayout after it are complete.
        advance(UIApplication::kRotationDuration + 0.1);
    };

    open();
    expectOpen(CGSizeMake(768, 1024));
    close();
    // Turned while closed, several times.
    turn(UIDeviceOrientationLandscapeLeft);
    open();
    expectOpen(CGSizeMake(1024, 768));
    close();
    turn(UIDeviceOrientationPortrait);
    open();
    expectOpen(CGSizeMake(768, 1024));
    // Turned while open: it stays open, flat, at the new height.
    turn(UIDeviceOrientationLandscapeRight);
    expectOpen(CGSizeMake(1024, 768));
    close();
    open();
    expectOpen(CGSizeMake(1024, 768));
    close();
}

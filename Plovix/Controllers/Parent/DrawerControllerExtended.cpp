/*
 * Gives the drawer shell its rotation rules and its swinging-door look. The supported orientations
 * depend on the device, and an animated rotation also turns the banner holder if it still exists.
 * The visual-state block chooses the open side's controller, anchor point and width, then sets
 * that controller's layer transform from swingingDoorTransform. Last, it passes the visible
 * fraction to the centre stack's top screen, so the menu badge fades as the menu opens.
 */
#include "Controllers/Parent/DrawerControllerExtended.h"

#include <algorithm>
#include <numbers>

#include "Categories/UIDevice+Additions.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UIScreen.h"
#include "Views/AdsPlaceholderView.h"

unsigned DrawerControllerExtended::supportedInterfaceOrientations() const {
    return isIPad() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskPortrait;
}

void DrawerControllerExtended::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    MMDrawerController::willRotateToInterfaceOrientation(o, duration);
}

void DrawerControllerExtended::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    MMDrawerController::willAnimateRotationToInterfaceOrientation(o, duration);
    // The holder is held weakly; once the ads view is gone the lock fails and the rotation skips
    // it.
    if (auto holder = _inneractiveHolder.lock()) holder->rotateToOrientation(o);
}

CATransform3D DrawerVisualStateExtended::swingingDoorTransform(MMDrawerSide side, CGFloat p, CGFloat w) {
    constexpr CGFloat halfPi = std::numbers::pi / 2;
    // Up to full width the door turns about the y axis. For the left side with w 280, p 0 gives
    // offset -140 and angle -π/2 (edge-on), p 0.5 gives 0 and -π/4, and p 1 gives 140 and 0
    // (flat).
    if (p <= 1) {
        CGFloat xOffset = side == MMDrawerSideLeft ? w * p - w / 2 : w / 2 - w * p;
        CGFloat angle = side == MMDrawerSideLeft ? p * halfPi - halfPi : halfPi - p * halfPi;
        CATransform3D t = CATransform3DIdentity;
        // Without this perspective term the y rotation would show only as a horizontal squash,
        // with no depth.
        t.m34 = -0.001;
        t = CATransform3DRotate(t, angle, 0, 1, 0);
        return CATransform3DConcat(t, CATransform3DMakeTranslation(xOffset, 0, 0));
    }
    // Past full width (p > 1) the door stops turning and stretches instead. For example, p 1.1
    // with w 280 scales x by 1.1 and shifts 140 points, to the left for the right side.
    CGFloat m = side == MMDrawerSideRight ? -1 : 1;
    return CATransform3DConcat(CATransform3DMakeScale(p, 1, 1), CATransform3DMakeTranslation(m * w / 2, 0, 0));
}

MMDrawerControllerDrawerVisualStateBlock DrawerVisualStateExtended::swingingDoorVisualStateBlock() {
    return [](MMDrawerController& drawer, MMDrawerSide side, CGFloat p) {
        std::shared_ptr<UIViewController> sideController;
        CGPoint anchor;
        CGFloat w;
        if (side == MMDrawerSideLeft) {
            sideController = drawer.leftDrawerViewController();
            anchor = CGPointMake(1.0, 0.5);
            // The larger of the visible and maximum widths, so the door spans the whole drawer
            // even when it is shown wider than its maximum.
            w = std::max(drawer.visibleLeftDrawerWidth(), drawer.maximumLeftDrawerWidth());
        } else {
            sideController = drawer.rightDrawerViewController();
            anchor = CGPointMake(0.0, 0.5);
            w = std::max(drawer.visibleRightDrawerWidth(), drawer.maximumRightDrawerWidth());
        }
        if (sideController) {
            auto& layer = sideController->view()->layer();
            layer->setAnchorPoint(anchor);
            // The layer is cached as a bitmap while it animates, at the screen's scale so it stays
            // sharp on high-density displays.
            layer->setShouldRasterize(true);
            layer->setRasterizationScale(UIScreen::mainScreen()->scale());
            layer->setTransform(swingingDoorTransform(side, p, w));
        }
        // This runs even when the side has no controller, so the badge still follows the drawer.
        updateBadgeValueWithController(drawer.centerViewController().get(), p);
    };
}

void DrawerVisualStateExtended::updateBadgeValueWithController(UIViewController* controller, CGFloat alpha) {
    auto* nav = dynamic_cast<UINavigationControllerExtended*>(controller);
    // A centre that is not this navigation class, or one with an empty stack, leaves the badge as
    // it is.
    if (!nav || nav->viewControllers().empty()) return;
    // The badge alpha is 1 - p: p 0.25 gives 0.75, and an open menu (p 1) gives 0. A top screen of
    // another class is skipped.
    if (auto* screen = dynamic_cast<UIViewControllerExtended*>(nav->topViewController().get()))
        screen->updateViewsWithPersentsVisible(1 - alpha);
}

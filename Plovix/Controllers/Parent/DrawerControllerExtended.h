#pragma once
// The application's side-drawer shell: rotation rules, and the swinging door
// of the menu with the fading of the menu button's badge.
#include <memory>

#include "Services/Drawer/MMDrawerController.h"

class AdsPlaceholderView;

class DrawerControllerExtended : public MMDrawerController {
public:
    using MMDrawerController::MMDrawerController;

    // The "inneractive" banner holder, kept centred through rotations.
    void setInneractivePlaceholderView(std::weak_ptr<AdsPlaceholderView> holder) {
        _inneractiveHolder = std::move(holder);
    }

    bool shouldAutorotate() const override { return true; }
    // All four orientations on an iPad, portrait only on an iPhone.
    unsigned supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;

private:
    std::weak_ptr<AdsPlaceholderView> _inneractiveHolder;
};

class DrawerVisualStateExtended {
public:
    // A callback that turns the drawer like a door hinged at the centre's edge.
    static MMDrawerControllerDrawerVisualStateBlock swingingDoorVisualStateBlock();
    // Hands 1 - alpha to the top screen of the centre stack, which fades its badge.
    static void updateBadgeValueWithController(UIViewController* controller, CGFloat alpha);
    // The door's transform for a side, a visible fraction and the drawer width.
    static CATransform3D swingingDoorTransform(MMDrawerSide side, CGFloat percentVisible, CGFloat width);
};

#pragma once
// The side-drawer container: a centre controller with a left and an optional
// right drawer lying beneath it. Opening a drawer slides the centre aside;
// pans and taps open and close the drawers as the gesture masks allow; a
// visual-state callback hears the visible fraction of the moving drawer.
#include <functional>
#include <memory>

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIViewController.h"

class UIPanGestureRecognizer;
class UITapGestureRecognizer;
class UITouch;

enum MMDrawerSide : int { MMDrawerSideNone = 0, MMDrawerSideLeft = 1, MMDrawerSideRight = 2 };

enum MMOpenDrawerGestureMode : unsigned {
    MMOpenDrawerGestureModeNone = 0,
    MMOpenDrawerGestureModePanningNavigationBar = 1 << 1,
    MMOpenDrawerGestureModePanningCenterView = 1 << 2,
    MMOpenDrawerGestureModeBezelPanningCenterView = 1 << 3,
    MMOpenDrawerGestureModeCustom = 1 << 4,
    MMOpenDrawerGestureModeAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
};

enum MMCloseDrawerGestureMode : unsigned {
    MMCloseDrawerGestureModeNone = 0,
    MMCloseDrawerGestureModePanningNavigationBar = 1 << 1,
    MMCloseDrawerGestureModePanningCenterView = 1 << 2,
    MMCloseDrawerGestureModeBezelPanningCenterView = 1 << 3,
    MMCloseDrawerGestureModeTapNavigationBar = 1 << 4,
    MMCloseDrawerGestureModeTapCenterView = 1 << 5,
    MMCloseDrawerGestureModePanningDrawerView = 1 << 6,
    MMCloseDrawerGestureModeCustom = 1 << 7,
    MMCloseDrawerGestureModeAll = 0xFE,
};

class MMDrawerController;

using MMDrawerControllerDrawerVisualStateBlock =
    std::function<void(MMDrawerController& drawerController, MMDrawerSide drawerSide, CGFloat percentVisible)>;
using MMDrawerGestureShouldRecognizeTouchBlock =
    std::function<bool(MMDrawerController& drawerController, UIGestureRecognizer& gesture, UITouch& touch)>;

class MMDrawerController : public UIViewController, public UIGestureRecognizerDelegate {
public:
    static constexpr CGFloat kDefaultDrawerWidth = 280;
    static constexpr CGFloat kBezelRange = 20;
    // Points per second of an animated open or close.
    static constexpr CGFloat kAnimationVelocity = 840;
    static constexpr CGFloat kMinimumAnimationDuration = 0.15;
    static constexpr CGFloat kPanVelocityThreshold = 200;

    MMDrawerController(std::shared_ptr<UIViewController> center, std::shared_ptr<UIViewController> left,
                       std::shared_ptr<UIViewController> right = nullptr);
    ~MMDrawerController() override;

    const std::shared_ptr<UIViewController>& centerViewController() const { return _center; }
    const std::shared_ptr<UIViewController>& leftDrawerViewController() const { return _left; }
    const std::shared_ptr<UIViewController>& rightDrawerViewController() const { return _right; }
    // Setting a drawer loads its view at once.
    void setLeftDrawerViewController(std::shared_ptr<UIViewController> vc);
    void setRightDrawerViewController(std::shared_ptr<UIViewController> vc);
    // Replaces the centre at once, keeping the drawer as it is.
    void setCenterViewController(std::shared_ptr<UIViewController> vc);
    // Replaces the centre; an open drawer then closes (animated, when asked).
    void setCenterViewController(std::shared_ptr<UIViewController> vc, bool withCloseAnimation,
                                 std::function<void(bool)> completion);

    MMDrawerSide openSide() const { return _openSide; }
    void openDrawerSide(MMDrawerSide side, bool animated, std::function<void(bool)> completion = nullptr);
    void closeDrawerAnimated(bool animated, std::function<void(bool)> completion = nullptr);
    void toggleDrawerSide(MMDrawerSide side, bool animated, std::function<void(bool)> completion = nullptr);

    CGFloat maximumLeftDrawerWidth() const { return _maximumLeftDrawerWidth; }
    void setMaximumLeftDrawerWidth(CGFloat w);
    CGFloat maximumRightDrawerWidth() const { return _maximumRightDrawerWidth; }
    void setMaximumRightDrawerWidth(CGFloat w);
    // How far the centre is moved aside for that drawer now (0 when closed or
    // when the other drawer is open).
    CGFloat visibleLeftDrawerWidth() const;
    CGFloat visibleRightDrawerWidth() const;

    bool showsShadow() const { return _showsShadow; }
    void setShowsShadow(bool s);
    unsigned openDrawerGestureModeMask() const { return _openMask; }
    void setOpenDrawerGestureModeMask(unsigned mask) { _openMask = mask; }
    unsigned closeDrawerGestureModeMask() const { return _closeMask; }
    void setCloseDrawerGestureModeMask(unsigned mask) { _closeMask = mask; }
    bool shouldStretchDrawer() const { return _shouldStretchDrawer; }
    void setShouldStretchDrawer(bool s) { _shouldStretchDrawer = s; }

    void setDrawerVisualStateBlock(MMDrawerControllerDrawerVisualStateBlock block) { _visualState = std::move(block); }
    const MMDrawerControllerDrawerVisualStateBlock& drawerVisualStateBlock() const { return _visualState; }
    void setGestureShouldRecognizeTouchBlock(MMDrawerGestureShouldRecognizeTouchBlock block) {
        _customGesture = std::move(block);
    }

    // The view that carries the centre controller's view.
    const std::shared_ptr<UIView>& centerContainerView();

    // The gestures' decisions, at a point of the container's view.
    bool openGestureAllowedAt(CGPoint point, UIGestureRecognizer* gesture = nullptr, UITouch* touch = nullptr);
    bool closeGestureAllowedAt(CGPoint point, bool isTap, UIGestureRecognizer* gesture = nullptr,
                               UITouch* touch = nullptr);
    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return _pan; }
    const std::shared_ptr<UITapGestureRecognizer>& tapGestureRecognizer() const { return _tap; }

    void loadView() override;
    void viewDidLoad() override;
    // A turn ends a pan, lays the drawers flat while the views take their new
    // sizes, then places the drawers and the centre for the new bounds.
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    std::optional<bool> gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& g, UITouch& touch) override;
    UIStatusBarStyle preferredStatusBarStyle() const override;

private:
    void installDrawer(std::shared_ptr<UIViewController>& slot, std::shared_ptr<UIViewController> vc,
                       MMDrawerSide side);
    void placeCenterView();
    void placeDrawerViews();
    // Back to the untransformed look, so that frames can be set again.
    void resetDrawerVisualState(MMDrawerSide side);
    // The centre's offset for the side now open.
    CGFloat openOffset() const;
    void setCenterOffset(CGFloat x);
    CGFloat centerOffset() const;
    void updateVisualState(MMDrawerSide side, CGFloat percentVisible);
    void prepareToPresentDrawer(MMDrawerSide side);
    void animateCenterTo(CGFloat x, MMDrawerSide sideShown, bool animated, std::function<void()> finish);
    void handlePan(UIPanGestureRecognizer& pan);
    void handleTap(UITapGestureRecognizer& tap);
    bool pointIsOnNavigationBar(CGPoint point) const;
    bool pointIsOnCenter(CGPoint point) const;
    bool pointIsInBezel(CGPoint point) const;
    // The centre, a side drawer or the drawer's own background, not a view laid over them.
    bool touchLandsOnDrawerContent(const UIView& view) const;
    void updateShadow();

    std::shared_ptr<UIViewController> _center, _left, _right;
    std::shared_ptr<UIView> _centerContainer;
    MMDrawerSide _openSide = MMDrawerSideNone;
    CGFloat _maximumLeftDrawerWidth = kDefaultDrawerWidth;
    CGFloat _maximumRightDrawerWidth = kDefaultDrawerWidth;
    bool _showsShadow = true;
    bool _shouldStretchDrawer = true;
    unsigned _openMask = MMOpenDrawerGestureModeNone;
    unsigned _closeMask = MMCloseDrawerGestureModeNone;
    MMDrawerControllerDrawerVisualStateBlock _visualState;
    MMDrawerGestureShouldRecognizeTouchBlock _customGesture;
    std::shared_ptr<UIPanGestureRecognizer> _pan;
    std::shared_ptr<UITapGestureRecognizer> _tap;
    CGFloat _panStartOffset = 0;
    bool _animating = false;
};

#pragma once
// A window: the root of a view tree on a screen, with its root view
// controller. Touches enter here: touchDown/touchMove/touchUp (or tap) hit-test,
// feed the gesture recognisers of the hit view and its ancestors, then the
// view through the responder chain, as a person's finger would.
#include <memory>

#include "UIView.h"

class UIScreen;
class UITouch;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return _rootViewController; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    UIWindowLevel windowLevel() const { return _level; }
    void setWindowLevel(UIWindowLevel l) { _level = l; }
    std::shared_ptr<UIScreen> screen() const;
    void setScreen(std::shared_ptr<UIScreen> screen);
    void setHidden(bool hidden) override;
    UIResponder* nextResponder() const override;

    // ---- touches, in window coordinates ----
    std::shared_ptr<UITouch> touchDown(CGPoint p);
    void touchMove(const std::shared_ptr<UITouch>& touch, CGPoint p);
    void touchUp(const std::shared_ptr<UITouch>& touch);
    void touchCancel(const std::shared_ptr<UITouch>& touch);
    void tap(CGPoint p);
    // Down at `from`, moves in `steps` equal steps, up at `to`.
    void drag(CGPoint from, CGPoint to, int steps = 5);
    // Taps the centre of a view (which must be in this window).
    void tapView(const UIView& view);

private:
    struct TouchState;
    void deliver(const std::shared_ptr<UITouch>& touch, int phase);
    void rootAppear();

    std::shared_ptr<UIViewController> _rootViewController;
    std::weak_ptr<UIScreen> _screen;
    UIWindowLevel _level = UIWindowLevelNormal;
    std::vector<std::shared_ptr<TouchState>> _touches;
};

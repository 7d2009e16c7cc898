#pragma once
// A navigation stack: root, push, pop, set view controllers, the top and
// visible controllers, the navigation bar, the delegate's will-show and
// did-show calls and the interactive pop gesture (a pan from the left edge).
// A transition takes kTransitionDuration on the clock when animated; the
// appearance calls follow UIViewController's order, and are sent only while
// the navigation controller itself is on screen.
#include <memory>
#include <vector>

#include "UINavigationBar.h"
#include "UIViewController.h"

class UINavigationController;
class UIGestureRecognizer;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(UINavigationController&, UIViewController&,
                                                            bool /*animated*/) {}
    virtual void navigationControllerDidShowViewController(UINavigationController&, UIViewController&,
                                                           bool /*animated*/) {}
};

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return _stack; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated = false);
    std::shared_ptr<UIViewController> topViewController() const { return _stack.empty() ? nullptr : _stack.back(); }
    // The controller the top one presents, else the top one.
    std::shared_ptr<UIViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated);
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& vc,
                                                                       bool animated);

    const std::shared_ptr<UINavigationBar>& navigationBar() const { return _bar; }
    bool isNavigationBarHidden() const { return _barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UINavigationControllerDelegate> d) { _delegate = std::move(d); }
    // Enabled by default; pops the top controller when it recognises.
    const std::shared_ptr<UIGestureRecognizer>& interactivePopGestureRecognizer() const { return _popGesture; }
    bool isTransitioning() const { return _transitioning > 0; }

    void loadView() override;
    std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool animated, std::vector<std::shared_ptr<UIViewController>> removed);
    void updateBar();
    CGRect contentFrame() const;

    std::vector<std::shared_ptr<UIViewController>> _stack;
    std::shared_ptr<UINavigationBar> _bar;
    std::shared_ptr<UIGestureRecognizer> _popGesture;
    std::weak_ptr<UINavigationControllerDelegate> _delegate;
    bool _barHidden = false;
    int _transitioning = 0;
};

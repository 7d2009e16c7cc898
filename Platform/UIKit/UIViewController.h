#pragma once
// A screen: its view (loaded on first use, from the nib of its nib name when
// one is registered), the appearance calls, child controllers, modal
// presentation and dismissal, the navigation item, preferred content size and
// the rotation calls (forwarded to children and to what it presents).
//
// Appearance order for a change from A to B: A viewWillDisappear, B
// viewWillAppear, then, after the transition (0.35 s on the clock when
// animated, at once otherwise), A viewDidDisappear, B viewDidAppear and the
// completion.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIApplication.h"
#include "UIView.h"

class UINavigationController;
class UINavigationItem;

enum UIModalPresentationStyle : int {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
    UIModalPresentationCustom = 4,
    UIModalPresentationOverFullScreen = 5,
    UIModalPresentationOverCurrentContext = 6,
    UIModalPresentationPopover = 7,
    UIModalPresentationNone = -1,
};

enum UIModalTransitionStyle : int {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
    UIModalTransitionStylePartialCurl = 3,
};

enum UIRectEdgeMask : unsigned { UIRectEdgeMaskNone = 0, UIRectEdgeMaskAll = 15 };

class UIViewController : public UIResponder {
public:
    static constexpr double kTransitionDuration = 0.35;

    UIViewController();
    // The nib that loadView looks up (the class's name, as a rule).
    explicit UIViewController(std::optional<std::string> nibName);
    ~UIViewController() override;

    std::shared_ptr<UIViewController> sharedController() {
        return std::static_pointer_cast<UIViewController>(shared_from_this());
    }

    // ---- the view ----
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return static_cast<bool>(_view); }
    const std::shared_ptr<UIView>& viewIfLoaded() const { return _view; }
    void loadViewIfNeeded() { (void)view(); }
    // Default: the registered nib of nibName() with this controller as owner
    // (its first top-level view becomes the view), else a plain view the size
    // of the screen's application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    const std::optional<std::string>& nibName() const { return _nibName; }

    const std::optional<std::string>& title() const { return _title; }
    virtual void setTitle(std::optional<std::string> title);
    std::shared_ptr<UINavigationItem> navigationItem();
    // The nearest navigation controller among the parents.
    std::shared_ptr<UINavigationController> navigationController() const;

    // ---- containment ----
    std::shared_ptr<UIViewController> parentViewController() const;
    UIViewController* parentPtr() const { return _parent; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return _children; }
    virtual void addChildViewController(const std::shared_ptr<UIViewController>& child);
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}

    // ---- presentation ----
    // Presented over the top-most ancestor, in its window, above every view
    // there. On the iPad a form sheet (540 x 620) and a page sheet (768 wide)
    // keep their size, centred through rotations, over the window dimmed.
    // Presenting from a controller that already presents logs a warning and
    // does nothing.
    void presentViewController(const std::shared_ptr<UIViewController>& vc, bool animated,
                               std::function<void()> completion = nullptr);
    // On a presenting controller: dismisses what it presents; on a presented
    // one: dismisses itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentedViewController() const { return _presented; }
    std::shared_ptr<UIViewController> presentingViewController() const;
    UIModalPresentationStyle modalPresentationStyle() const { return _presentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle s) { _presentationStyle = s; }
    UIModalTransitionStyle modalTransitionStyle() const { return _transitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { _transitionStyle = s; }
    bool isBeingPresented() const { return _beingPresented; }
    bool isBeingDismissed() const { return _beingDismissed; }
    bool isMovingToParentViewController() const { return _movingTo; }
    bool isMovingFromParentViewController() const { return _movingFrom; }
    bool definesPresentationContext() const { return _definesContext; }
    void setDefinesPresentationContext(bool d) { _definesContext = d; }

    CGSize preferredContentSize() const { return _preferredContentSize; }
    virtual void setPreferredContentSize(CGSize s) { _preferredContentSize = s; }
    CGSize contentSizeForViewInPopover() const { return _preferredContentSize; }

    // ---- status bar and layout settings ----
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual bool prefersStatusBarHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate();
    unsigned edgesForExtendedLayout() const { return _edges; }
    void setEdgesForExtendedLayout(unsigned e) { _edges = e; }
    bool automaticallyAdjustsScrollViewInsets() const { return _adjustsInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { _adjustsInsets = a; }
    bool extendedLayoutIncludesOpaqueBars() const { return _includesOpaqueBars; }
    void setExtendedLayoutIncludesOpaqueBars(bool b) { _includesOpaqueBars = b; }
    bool hidesBottomBarWhenPushed() const { return _hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { _hidesBottomBar = h; }

    // ---- rotation ----
    // iPhone: portrait and landscape; iPad: all (as UIKit's defaults).
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    // Each forwards to the children and to the presented controller.
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration);
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation from);
    UIInterfaceOrientation interfaceOrientation() const;

    // ---- appearance ----
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Whether the view is on screen (between viewWillAppear and viewWillDisappear).
    bool isAppearing() const { return _appearance == Appearing || _appearance == Appeared; }
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // The children that follow this controller's appearance (default: those
    // whose views lie in this view).
    virtual std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const;

    UIResponder* nextResponder() const override;
    // The nib outlet "view" sets the view.
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    // Lets a container keep its own list of children.
    std::vector<std::shared_ptr<UIViewController>>& mutableChildren() { return _children; }
    void setParentPtr(UIViewController* p) { _parent = p; }

private:
    enum Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void finishPresentation(const std::shared_ptr<UIViewController>& presenter, bool presenterDisappears,
                            std::function<void()> completion);

    std::optional<std::string> _nibName;
    std::shared_ptr<UIView> _view;
    std::optional<std::string> _title;
    std::shared_ptr<UINavigationItem> _navigationItem;
    UIViewController* _parent = nullptr;
    std::vector<std::shared_ptr<UIViewController>> _children;
    std::shared_ptr<UIViewController> _presented;
    std::weak_ptr<UIViewController> _presenting;
    // The dimmed window behind a sheet while it is presented.
    std::shared_ptr<UIView> _dimmingView;
    UIModalPresentationStyle _presentationStyle = UIModalPresentationFullScreen;
    UIModalTransitionStyle _transitionStyle = UIModalTransitionStyleCoverVertical;
    CGSize _preferredContentSize;
    unsigned _edges = UIRectEdgeMaskAll;
    bool _adjustsInsets = true, _includesOpaqueBars = false, _hidesBottomBar = false;
    bool _beingPresented = false, _beingDismissed = false, _movingTo = false, _movingFrom = false;
    bool _definesContext = false;
    Appearance _appearance = Disappeared;
    std::vector<std::weak_ptr<UIViewController>> _appearanceChildren;
};

/*
 * Implements a view controller's lazy view loading, parent and child containment, appearance
 * callbacks, modal presentation and dismissal, and forwarding of rotation calls. The view is made
 * on the first call to view(): loadView may set it from a nib, otherwise a plain view filling the
 * application frame is made, and then viewDidLoad runs. A parent holds its children in _children
 * and each child points back through a raw _parent pointer; a presenter holds the presented
 * controller in _presented, which points back weakly through _presenting. Appearance moves through
 * Appearing, Appeared, Disappearing and Disappeared, and every begin must be matched by
 * endAppearanceTransition, which also ends the children that were begun with it. Presentation and
 * dismissal begin both sides' transitions together and end them after kTransitionDuration on the
 * main run loop when animated, or at once otherwise.
 */
#include "UIViewController.h"

#include <algorithm>
#include <utility>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIColor.h"
#include "UIDevice.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UINib.h"
#include "UIScreen.h"
#include "UIWindow.h"

UIViewController::UIViewController() = default;
UIViewController::UIViewController(std::optional<std::string> nibName) : _nibName(std::move(nibName)) {}

// Clears the back pointers of the view and of each child, but only where they still name this
// controller, so a view or child taken over by another controller is left alone.
UIViewController::~UIViewController() {
    if (_view && _view->viewControllerPtr() == this) _view->setViewControllerPtr(nullptr);
    for (auto& c : _children)
        if (c->_parent == this) c->_parent = nullptr;
}

std::shared_ptr<UIView> UIViewController::view() {
    if (!_view) {
        // Holds a strong reference so the controller outlives loadView and viewDidLoad even if
        // they drop its last outside owner; lock gives null when no shared_ptr owns it.
        auto keep = weak_from_this().lock();
        loadView();
        // The fallback when loadView set no view, whether because there is no nib or because a
        // subclass's loadView made nothing.
        if (!_view) setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
        viewDidLoad();
    }
    return _view;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view is detached only if it still names this controller.
    if (_view && _view->viewControllerPtr() == this) _view->setViewControllerPtr(nullptr);
    _view = std::move(view);
    if (_view) _view->setViewControllerPtr(this);
}

// Called while a nib connects its outlets; "view" is the only name handled here, and any other
// name returns false.
bool UIViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "view") {
        setView(std::dynamic_pointer_cast<UIView>(object));
        return true;
    }
    return false;
}

void UIViewController::loadView() {
    // With no nib name, or no nib of that name, nothing is loaded and view() makes the default
    // view.
    if (!_nibName || !UINib::hasNib(*_nibName)) return;
    auto self = weak_from_this().lock();
    auto objects = UINib::loadNibNamed(*_nibName, self);
    // The nib's "view" outlet may already have set the view through setOutlet; if not, the first
    // top-level UIView among the loaded objects becomes the view.
    if (_view) return;
    for (auto& o : objects)
        if (auto v = std::dynamic_pointer_cast<UIView>(o)) {
            setView(v);
            return;
        }
}

void UIViewController::setTitle(std::optional<std::string> title) {
    _title = std::move(title);
    // Goes through navigationItem(), so setting a title also creates the item if it does not exist
    // yet.
    navigationItem()->setTitle(_title);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!_navigationItem) {
        // Created on first use and seeded with whatever title is set at that moment.
        _navigationItem = std::make_shared<UINavigationItem>(_title);
    }
    return _navigationItem;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Walks up the parent chain, so the nearest navigation controller above this one is returned.
    for (UIViewController* p = _parent; p; p = p->_parent)
        if (auto* nav = dynamic_cast<UINavigationController*>(p))
            return std::static_pointer_cast<UINavigationController>(nav->shared_from_this());
    return nullptr;
}

// ---- containment -------------------------------------------------------------------

std::shared_ptr<UIViewController> UIViewController::parentViewController() const {
    return _parent ? _parent->sharedController() : nullptr;
}

// Null, self and an existing child are ignored. _movingTo stays true across
// willMoveToParentViewController and any removal from an old parent; didMoveToParentViewController
// is not called here.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->_parent == this) return;
    child->_movingTo = true;
    child->willMoveToParentViewController(this);
    if (child->_parent) child->removeFromParentViewController();
    _children.push_back(child);
    child->_parent = this;
    child->_movingTo = false;
}

void UIViewController::removeFromParentViewController() {
    if (!_parent) return;
    // Erasing this controller from the parent's list may drop its last owner, so keep holds it
    // alive until the method returns.
    auto keep = sharedController();
    auto& sibs = _parent->_children;
    sibs.erase(std::remove_if(sibs.begin(), sibs.end(), [this](auto& c) { return c.get() == this; }), sibs.end());
    _parent = nullptr;
    // _movingFrom is true only while didMoveToParentViewController(nullptr) runs.
    _movingFrom = true;
    didMoveToParentViewController(nullptr);
    _movingFrom = false;
}

// ---- appearance ------------------------------------------------------------------------

std::vector<std::shared_ptr<UIViewController>> UIViewController::childViewControllersForAppearance() const {
    std::vector<std::shared_ptr<UIViewController>> out;
    // Only children whose views are loaded and lie inside this controller's view get forwarded
    // calls; the list is empty while this view is not loaded.
    if (!_view) return out;
    for (auto& c : _children)
        if (c->isViewLoaded() && c->viewIfLoaded()->isDescendantOfView(_view.get())) out.push_back(c);
    return out;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = weak_from_this().lock();
    if (appearing) {
        // A second begin in the same direction is ignored; for example begin(true) while Appeared
        // does nothing. The view is loaded first so viewWillAppear always sees it.
        if (_appearance == Appearing || _appearance == Appeared) return;
        (void)view();
        _appearance = Appearing;
        viewWillAppear(animated);
    } else {
        if (_appearance == Disappearing || _appearance == Disappeared) return;
        _appearance = Disappearing;
        viewWillDisappear(animated);
    }
    // The children begun here are remembered so that endAppearanceTransition can end the same
    // ones, even if the view tree changes in between.
    _appearanceChildren.clear();
    if (shouldAutomaticallyForwardAppearanceMethods())
        for (auto& c : childViewControllersForAppearance()) {
            _appearanceChildren.push_back(c);
            c->beginAppearanceTransition(appearing, animated);
        }
}

void UIViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    // viewDidAppear and viewDidDisappear are always passed false here, whatever begin received;
    // when the state is already Appeared or Disappeared, nothing is called.
    if (_appearance == Appearing) {
        _appearance = Appeared;
        viewDidAppear(false);
    } else if (_appearance == Disappearing) {
        _appearance = Disappeared;
        viewDidDisappear(false);
    } else {
        return;
    }
    // The list is moved out first so a child callback that begins a new transition on this
    // controller fills a fresh list instead of the one being walked.
    auto children = std::move(_appearanceChildren);
    _appearanceChildren.clear();
    for (auto& w : children)
        if (auto c = w.lock()) c->endAppearanceTransition();
}

// ---- presentation -------------------------------------------------------------------------

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    // Falls back to the parent chain, so a child inside a presented container reports the
    // container's presenter.
    if (auto p = _presenting.lock()) return p;
    if (_parent) return _parent->presentingViewController();
    return nullptr;
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& vc, bool animated,
                                             std::function<void()> completion) {
    if (!vc) return;
    // The presentation context: the top-most ancestor (or one that defines it).
    UIViewController* ctx = this;
    while (ctx->_parent && !ctx->_definesContext) ctx = ctx->_parent;
    auto presenter = ctx->sharedController();
    // On either refusal a warning is logged and the completion never runs.
    if (presenter->_presented) {
        PLog("UIViewController",
             "Warning: Attempt to present a controller on a controller which is already presenting");
        return;
    }
    if (vc->_presenting.lock() || vc->_parent) {
        PLog("UIViewController", "Warning: Attempt to present a controller that is already shown");
        return;
    }
    presenter->_presented = vc;
    vc->_presenting = presenter;
    vc->_beingPresented = true;

    // The presented view is loaded even when the presenter has no window, in which case it is not
    // placed anywhere.
    auto v = vc->view();
    std::shared_ptr<UIWindow> window = presenter->isViewLoaded() ? presenter->viewIfLoaded()->window() : nullptr;
    if (window) {
        CGRect b = window->bounds();
        CGRect f = b;
        bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
        auto style = vc->_presentationStyle;
        // On a pad, a form sheet is a centred 540 by 620 frame; in a 768 by 1024 window its origin
        // is (114, 202). A page sheet is 768 wide at full height only when the window is wider
        // than 768; at 1024 wide its x is 128. Every other case fills the window's bounds.
        if (pad && style == UIModalPresentationFormSheet) {
            f = CGRectMake((b.size.width - 540) / 2, (b.size.height - 620) / 2, 540, 620);
            v->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        } else if (pad && style == UIModalPresentationPageSheet && b.size.width > 768) {
            f = CGRectMake((b.size.width - 768) / 2, 0, 768, b.size.height);
            v->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleHeight);
        }
        v->setFrame(f);
        // A view that fills the window resizes with it; a smaller sheet gets a dimming view added
        // to the window just before it, so the dimming view sits below the sheet.
        if (f == b) {
            v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        } else {
            // A sheet leaves the window around it dimmed and untouchable.
            vc->_dimmingView = std::make_shared<UIView>(b);
            vc->_dimmingView->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
            vc->_dimmingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            window->addSubview(vc->_dimmingView);
        }
        window->addSubview(v);
    }
    // The presenter only disappears when isAppearing() holds for it and the style covers it: full
    // screen, current context, or a page or form sheet off a pad.
    bool presenterDisappears =
        presenter->isAppearing() && (vc->_presentationStyle == UIModalPresentationFullScreen ||
                                     vc->_presentationStyle == UIModalPresentationCurrentContext ||
                                     (vc->_presentationStyle == UIModalPresentationPageSheet &&
                                      UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad) ||
                                     (vc->_presentationStyle == UIModalPresentationFormSheet &&
                                      UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad));
    if (presenterDisappears) presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    // The captured shared pointers keep both controllers alive until the delayed finish runs.
    auto finish = [presenter, vc, presenterDisappears, completion] {
        if (presenterDisappears) presenter->endAppearanceTransition();
        vc->_beingPresented = false;
        vc->endAppearanceTransition();
        // A screen that turns with the device takes the way it is held.
        UIApplication::sharedApplication()->attemptRotationToDeviceOrientation();
        if (completion) completion();
    };
    // Only the callbacks are delayed; no view animation is started here.
    if (animated)
        NSRunLoop::mainRunLoop().scheduleAfter(kTransitionDuration, finish);
    else
        finish();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    std::shared_ptr<UIViewController> target, presenter;
    UIViewController* ctx = this;
    while (ctx->_parent && !ctx->_presented && ctx->_presenting.expired()) ctx = ctx->_parent;
    if (ctx->_presented) {
        presenter = ctx->sharedController();
        target = ctx->_presented;
    } else if (auto p = ctx->_presenting.lock()) {
        presenter = p;
        target = ctx->sharedController();
    } else {
        // When nothing is presented, the completion still runs, but on a later turn of the run
        // loop.
        if (completion) NSRunLoop::mainRunLoop().post(completion);
        return;
    }
    // A dismissal already under way swallows a second one, and the second one's completion never
    // runs.
    if (target->_beingDismissed) return;
    // Whatever the target presents goes first, without its own calls.
    for (auto above = target->_presented; above; above = above->_presented) {
        if (above->isViewLoaded()) above->viewIfLoaded()->removeFromSuperview();
        if (auto dim = std::exchange(above->_dimmingView, nullptr)) dim->removeFromSuperview();
        above->beginAppearanceTransition(false, false);
        above->endAppearanceTransition();
    }
    if (auto above = target->_presented) {
        above->_presenting.reset();
        target->_presented.reset();
    }
    target->_beingDismissed = true;
    // The presenter gets appearance calls only when isAppearing() does not hold for it and its
    // view is in a window.
    bool presenterAppears =
        !presenter->isAppearing() && presenter->isViewLoaded() && presenter->viewIfLoaded()->window();
    target->beginAppearanceTransition(false, animated);
    if (presenterAppears) presenter->beginAppearanceTransition(true, animated);
    auto finish = [presenter, target, presenterAppears, completion] {
        if (target->isViewLoaded()) target->viewIfLoaded()->removeFromSuperview();
        if (auto dim = std::exchange(target->_dimmingView, nullptr)) dim->removeFromSuperview();
        target->endAppearanceTransition();
        if (presenterAppears) presenter->endAppearanceTransition();
        target->_beingDismissed = false;
        // The presenter's link is cleared only if it still names the target.
        if (presenter->_presented == target) presenter->_presented.reset();
        target->_presenting.reset();
        // The screen below may not turn as far as the one that went.
        UIApplication::sharedApplication()->attemptRotationToDeviceOrientation();
        if (completion) completion();
    };
    if (animated)
        NSRunLoop::mainRunLoop().scheduleAfter(kTransitionDuration, finish);
    else
        finish();
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
    auto app = UIApplication::sharedApplication();
    // The style is read once, at the time of the call.
    app->setStatusBarStyle(preferredStatusBarStyle());
}

// ---- rotation ----------------------------------------------------------------------------------

unsigned UIViewController::supportedInterfaceOrientations() const {
    // A pad allows every orientation; any other idiom allows all but upside down.
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
               ? UIInterfaceOrientationMaskAll
               : UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double d) {
    // Children are called on a copy, so a callback that adds or removes children does not disturb
    // the loop; the presented controller is called after the children.
    auto children = _children;
    for (auto& c : children) c->willRotateToInterfaceOrientation(o, d);
    if (_presented) _presented->willRotateToInterfaceOrientation(o, d);
}

void UIViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double d) {
    auto children = _children;
    for (auto& c : children) c->willAnimateRotationToInterfaceOrientation(o, d);
    if (_presented) _presented->willAnimateRotationToInterfaceOrientation(o, d);
}

void UIViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
    auto children = _children;
    for (auto& c : children) c->didRotateFromInterfaceOrientation(from);
    if (_presented) _presented->didRotateFromInterfaceOrientation(from);
}

UIResponder* UIViewController::nextResponder() const {
    // The view's superview comes first, then the parent controller; a controller whose view is not
    // loaded goes straight to its parent.
    if (_view && _view->superviewPtr()) return _view->superviewPtr();
    if (_parent) return _parent;
    return nullptr;
}

/*
 * Keeps a stack of child view controllers and shows the top one's view under a navigation bar.
 * Every stack change (push, pop, popTo, setViewControllers) edits _stack first and then calls
 * transition. transition updates the bar from the stack's navigation items, inserts the new view
 * and sends appearance calls while on screen. Its finish step removes the old view, detaches
 * removed children and tells the delegate. Animated transitions run finish after
 * kTransitionDuration on the main run loop, and _transitioning counts the ones still pending; the
 * bar's back action and the left-edge pan both pop through popViewControllerAnimated.
 */
#include "UINavigationController.h"

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "UIPanGestureRecognizer.h"
#include "UIScreen.h"

UINavigationController::UINavigationController() {
    // The bar starts at y = 20 with the screen width; loadView resizes it to fit the controller's
    // view.
    _bar = std::make_shared<UINavigationBar>(CGRectMake(0, 20, UIScreen::mainScreen()->bounds().size.width, 44));
    _bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto edge = std::make_shared<UIScreenEdgePanGestureRecognizer>();
    edge->edges = UIRectEdgeLeft;
    // The gesture gets its target and its view only in loadView, so it pops nothing before the
    // view loads.
    _popGesture = edge;
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) : UINavigationController() {
    if (root) {
        // Containment order is add as child, push, then didMove, with no transition because no
        // view exists yet.
        addChildViewController(root);
        _stack.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

void UINavigationController::loadView() {
    auto v = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
    CGRect b = v->bounds();
    _bar->setFrame(CGRectMake(0, 20, b.size.width, UINavigationBar::kHeight));
    v->addSubview(_bar);
    // Both callbacks capture a weak pointer, so the bar and the gesture, which this controller
    // owns, do not keep it alive.
    std::weak_ptr<UIViewController> weak = sharedController();
    _bar->setBackAction([weak] {
        if (auto self = std::static_pointer_cast<UINavigationController>(weak.lock()))
            self->popViewControllerAnimated(true);
    });
    _popGesture->addTarget(this, [weak](UIGestureRecognizer& g) {
        auto self = std::static_pointer_cast<UINavigationController>(weak.lock());
        // Pops only when the pan ends and a controller lies below the top one.
        if (self && g.state() == UIGestureRecognizerStateEnded && self->_stack.size() > 1)
            self->popViewControllerAnimated(true);
    });
    v->addGestureRecognizer(_popGesture);
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Index 0 places the content behind the bar, which was added first.
        v->insertSubviewAtIndex(tv, 0);
    }
    updateBar();
}

CGRect UINavigationController::contentFrame() const {
    // Before the view loads, the screen bounds are used. The frame covers the whole view,
    // including the area under the bar.
    return viewIfLoaded() ? viewIfLoaded()->bounds() : UIScreen::mainScreen()->bounds();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    // Follows only one level of presentation.
    if (auto p = top->presentedViewController()) return p;
    return top;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::childViewControllersForAppearance() const {
    if (auto top = topViewController()) return {top};
    return {};
}

void UINavigationController::updateBar() {
    std::vector<std::shared_ptr<UINavigationItem>> items;
    // The bar's items mirror the stack in order, so the bar's back item is the navigation item of
    // the controller just below the top.
    for (auto& vc : _stack) items.push_back(vc->navigationItem());
    _bar->setItems(items);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    // The content frame is left unchanged; content already spans the area under the bar.
    _barHidden = hidden;
    _bar->setHidden(hidden);
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool animated,
                                        std::vector<std::shared_ptr<UIViewController>> removed) {
    auto self = std::static_pointer_cast<UINavigationController>(sharedController());
    // Read before any change, so the finish step sends end calls that match the begin calls even
    // if the controller leaves the screen in the meantime.
    bool onScreen = isAppearing();
    // Without a view there is nothing to show or animate: the containment calls run at once and
    // the delegate is not told.
    if (!isViewLoaded()) {
        updateBar();
        for (auto& r : removed) r->removeFromParentViewController();
        // didMove goes only to a controller that was not removed in this same call.
        if (to && std::find(removed.begin(), removed.end(), to) == removed.end())
            to->didMoveToParentViewController(this);
        return;
    }
    if (auto d = delegate(); d && to) d->navigationControllerWillShowViewController(*this, *to, animated);
    // The top stays the same when setViewControllers replaces only lower entries. Then only the
    // bar and the removed children are handled, and the delegate gets will-show but no did-show.
    if (from == to) {
        updateBar();
        for (auto& r : removed) r->removeFromParentViewController();
        return;
    }
    // Loading the view first lets viewDidLoad run before the viewWillAppear that
    // beginAppearanceTransition triggers.
    if (to) (void)to->view();  // loaded before the appearance calls
    if (onScreen && from) from->beginAppearanceTransition(false, animated);
    if (onScreen && to) to->beginAppearanceTransition(true, animated);
    if (to) {
        auto tv = to->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Inserting below the bar keeps the bar on top; the old view stays until finish removes
        // it.
        viewIfLoaded()->insertSubviewBelowSubview(tv, _bar);
    }
    updateBar();
    // Counted per transition, so overlapping animated transitions keep isTransitioning true until
    // the last one finishes.
    ++_transitioning;
    std::weak_ptr<UINavigationController> weak = self;
    // Captures from, to and removed by value so they stay alive until a delayed finish runs. self
    // is weak, so a released controller skips the step.
    auto finish = [weak, from, to, animated, onScreen, removed] {
        auto me = weak.lock();
        if (!me) return;
        --me->_transitioning;
        // Removes the old view only while it is still a direct subview of this controller's view,
        // so a view moved elsewhere is left alone.
        if (from && from != to && from->isViewLoaded() &&
            from->viewIfLoaded()->superviewPtr() == me->viewIfLoaded().get())
            from->viewIfLoaded()->removeFromSuperview();
        if (onScreen && from) from->endAppearanceTransition();
        if (onScreen && to) to->endAppearanceTransition();
        for (auto& r : removed) r->removeFromParentViewController();
        if (to && std::find(removed.begin(), removed.end(), to) == removed.end())
            to->didMoveToParentViewController(me.get());
        if (auto d = me->delegate(); d && to) d->navigationControllerDidShowViewController(*me, *to, animated);
    };
    // Non-animated transitions finish synchronously, so the child list and the appearance state
    // are settled when the caller's push or pop returns.
    if (animated)
        NSRunLoop::mainRunLoop().scheduleAfter(kTransitionDuration, finish);
    else
        finish();
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) {
    // A null controller, this controller itself, or a controller already on the stack is ignored.
    if (!vc || vc.get() == this) return;
    if (std::find(_stack.begin(), _stack.end(), vc) != _stack.end()) return;
    auto from = topViewController();
    addChildViewController(vc);
    _stack.push_back(vc);
    transition(from, vc, animated, {});
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped; a stack with one item or none answers null.
    if (_stack.size() <= 1) return nullptr;
    auto from = _stack.back();
    _stack.pop_back();
    // willMove is sent now; the matching removeFromParentViewController happens in finish.
    from->willMoveToParentViewController(nullptr);
    transition(from, _stack.back(), animated, {from});
    return from;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& vc, bool animated) {
    auto it = std::find(_stack.begin(), _stack.end(), vc);
    // An unknown controller or the current top pops nothing. Example: with stack A B C D and vc =
    // B, C and D are popped and returned in that order, and D is the outgoing controller.
    if (it == _stack.end() || it + 1 == _stack.end()) return {};
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, _stack.end());
    auto from = _stack.back();
    _stack.erase(it + 1, _stack.end());
    for (auto& p : popped) p->willMoveToParentViewController(nullptr);
    transition(from, _stack.back(), animated, popped);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (_stack.empty()) return {};
    return popToViewController(_stack.front(), animated);
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                bool animated) {
    auto from = topViewController();
    std::vector<std::shared_ptr<UIViewController>> removed;
    for (auto& old : _stack)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->willMoveToParentViewController(nullptr);
            removed.push_back(old);
        }
    for (auto& c : controllers)
        if (c->parentPtr() != this) addChildViewController(c);
    _stack = std::move(controllers);
    transition(from, topViewController(), animated, removed);
}

void UINavigationController::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double d) {
    // Rotation calls go only to the top and presented controllers, not to lower stack entries.
    if (auto top = topViewController()) top->willRotateToInterfaceOrientation(o, d);
    if (auto p = presentedViewController()) p->willRotateToInterfaceOrientation(o, d);
}
void UINavigationController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double d) {
    if (auto top = topViewController()) top->willAnimateRotationToInterfaceOrientation(o, d);
    if (auto p = presentedViewController()) p->willAnimateRotationToInterfaceOrientation(o, d);
}
void UINavigationController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
    if (auto top = topViewController()) top->didRotateFromInterfaceOrientation(from);
    if (auto p = presentedViewController()) p->didRotateFromInterfaceOrientation(from);
}

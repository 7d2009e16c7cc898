/*
 * Roots a view tree and delivers touches made in code as a finger would. The root view controller
 * gets appearance calls whenever the window's hidden state actually changes. touchDown hit-tests
 * the point and fixes, for the whole touch, the hit view and the enabled recognisers of it and its
 * ancestors. deliver then feeds each phase to those recognisers first and to the view after,
 * unless a recognising recogniser cancels the view. Ending or cancelling a touch resets its
 * recognisers and forgets it, so later calls with that touch reach nobody.
 */
#include "UIWindow.h"

#include <algorithm>

#include "UIApplication.h"
#include "UIEvent.h"
#include "UIGestureRecognizer.h"
#include "UIScreen.h"
#include "UITouch.h"
#include "UIViewController.h"

// One active touch. Its recognisers are chosen once at touch-down, and once viewCancelled is set
// the hit view gets no more calls for this touch.
struct UIWindow::TouchState {
    std::shared_ptr<UITouch> touch;
    std::shared_ptr<UIView> view;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    bool viewCancelled = false;
};

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    // Starting hidden means a root controller set before makeKeyAndVisible gets its appearance
    // calls when the window is first shown, not at construction.
    setHidden(true);
    _screen = UIScreen::mainScreen();
}

UIWindow::~UIWindow() = default;

std::shared_ptr<UIScreen> UIWindow::screen() const {
    auto s = _screen.lock();
    // When the weakly held screen was never set or has gone, the main screen is returned.
    return s ? s : UIScreen::mainScreen();
}

void UIWindow::setScreen(std::shared_ptr<UIScreen> screen) { _screen = screen; }

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    // Setting the same controller again does nothing, so no spurious appearance calls are made.
    if (controller == _rootViewController) return;
    if (_rootViewController) {
        auto old = _rootViewController;
        if (!isHidden()) old->beginAppearanceTransition(false, false);
        // The old view is removed only if it was loaded, so its view is never created just to be
        // taken away.
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (!isHidden()) old->endAppearanceTransition();
    }
    _rootViewController = std::move(controller);
    if (_rootViewController) {
        auto v = _rootViewController->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Index 0 keeps the root view beneath any subviews added to the window later.
        insertSubviewAtIndex(v, 0);
        if (!isHidden()) rootAppear();
    }
}

void UIWindow::rootAppear() {
    if (!_rootViewController) return;
    _rootViewController->beginAppearanceTransition(true, false);
    _rootViewController->endAppearanceTransition();
}

void UIWindow::setHidden(bool hidden) {
    bool was = isHidden();
    UIView::setHidden(hidden);
    // Transitions fire only on a real change, so hiding an already hidden window is silent.
    if (was == hidden || !_rootViewController) return;
    if (!hidden) {
        rootAppear();
    } else {
        _rootViewController->beginAppearanceTransition(false, false);
        _rootViewController->endAppearanceTransition();
    }
}

void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::makeKeyWindow() {
    // The window must be owned by a shared_ptr for sharedView to yield it.
    UIApplication::sharedApplication()->registerKeyWindow(std::static_pointer_cast<UIWindow>(sharedView()));
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

UIResponder* UIWindow::nextResponder() const { return UIApplication::sharedApplication().get(); }

// ---- touches -----------------------------------------------------------------------

std::shared_ptr<UITouch> UIWindow::touchDown(CGPoint p) {
    auto self = std::static_pointer_cast<UIWindow>(sharedView());
    // While interaction is ignored no touch exists; the null result makes the later move, up and
    // cancel calls return at once.
    if (UIApplication::sharedApplication()->isIgnoringInteractionEvents()) return nullptr;
    // A miss leaves hit null: the touch is still tracked but has no recognisers and no view to
    // reach.
    auto hit = hitTest(p, nullptr);
    auto state = std::make_shared<TouchState>();
    state->touch = std::make_shared<UITouch>(self, hit, p);
    state->view = hit;
    for (UIView* v = hit.get(); v; v = v->superviewPtr())
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            if (auto d = g->delegate())
                if (auto ok = d->gestureRecognizerShouldReceiveTouch(*g, *state->touch); ok && !*ok) continue;
            state->recognizers.push_back(g);
        }
    // Stored before Began is delivered, since deliver finds touches only in _touches.
    _touches.push_back(state);
    deliver(state->touch, UITouchPhaseBegan);
    return state->touch;
}

void UIWindow::touchMove(const std::shared_ptr<UITouch>& touch, CGPoint p) {
    if (!touch) return;
    touch->moveTo(p);
    touch->setPhase(UITouchPhaseMoved);
    deliver(touch, UITouchPhaseMoved);
}

void UIWindow::touchUp(const std::shared_ptr<UITouch>& touch) {
    if (!touch) return;
    touch->setPhase(UITouchPhaseEnded);
    deliver(touch, UITouchPhaseEnded);
}

void UIWindow::touchCancel(const std::shared_ptr<UITouch>& touch) {
    if (!touch) return;
    touch->setPhase(UITouchPhaseCancelled);
    deliver(touch, UITouchPhaseCancelled);
}

// A touch already ended, cancelled or never started returns here, so it reaches nobody.
void UIWindow::deliver(const std::shared_ptr<UITouch>& touch, int phase) {
    auto it = std::find_if(_touches.begin(), _touches.end(), [&](auto& s) { return s->touch == touch; });
    if (it == _touches.end()) return;
    auto state = *it;
    UITouchSet set{touch};
    UIEvent event(set, touch->timestamp());
    bool cancelView = false;
    for (auto& g : state->recognizers) {
        auto before = g->state();
        switch (phase) {
            case UITouchPhaseBegan:
                g->touchesBegan(set, &event);
                break;
            case UITouchPhaseMoved:
                g->touchesMoved(set, &event);
                break;
            case UITouchPhaseEnded:
                g->touchesEnded(set, &event);
                break;
            default:
                g->touchesCancelled(set, &event);
                break;
        }
        auto after = g->state();
        bool recognized = after == UIGestureRecognizerStateBegan || after == UIGestureRecognizerStateEnded;
        // Only a change into Began or Ended during this very call counts. For example, a pan
        // reaching Began on the third move makes the view, which had touchesBegan and two moves,
        // receive touchesCancelled and nothing more.
        if (recognized && before != after && g->cancelsTouchesInView()) cancelView = true;
    }
    auto view = state->view;
    if (view && !state->viewCancelled) {
        if (cancelView && phase != UITouchPhaseBegan) {
            state->viewCancelled = true;
            view->touchesCancelled(set, &event);
        } else if (cancelView) {
            state->viewCancelled = true;
        } else {
            switch (phase) {
                case UITouchPhaseBegan:
                    view->touchesBegan(set, &event);
                    break;
                case UITouchPhaseMoved:
                    view->touchesMoved(set, &event);
                    break;
                case UITouchPhaseEnded:
                    view->touchesEnded(set, &event);
                    break;
                default:
                    view->touchesCancelled(set, &event);
                    break;
            }
        }
    }
    // Ended and Cancelled are final: recognisers go back to their start and the state is dropped.
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        for (auto& g : state->recognizers) g->reset();
        _touches.erase(std::remove(_touches.begin(), _touches.end(), state), _touches.end());
    }
}

void UIWindow::tap(CGPoint p) {
    auto t = touchDown(p);
    touchUp(t);
}

void UIWindow::drag(CGPoint from, CGPoint to, int steps) {
    auto t = touchDown(from);
    // At least one step. From (0,0) to (100,0) in 5 steps the moves land at x 20, 40, 60, 80, 100,
    // so the last one is at `to`.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        touchMove(t, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    touchUp(t);
}

void UIWindow::tapView(const UIView& view) {
    CGRect b = view.bounds();
    // The centre of the view's bounds is turned into window coordinates before tapping.
    tap(view.convertPointToView({CGRectGetMidX(b), CGRectGetMidY(b)}, this));
}

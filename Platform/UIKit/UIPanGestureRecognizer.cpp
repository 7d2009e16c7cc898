/*
 * Tracks one touch as a pan by keeping the start point, the latest point and the point before it,
 * with times for the last two. The gesture fails if acceptsStart rejects the start point. It
 * begins once the touch moves 10 points away, reports Changed on each later move and Ended on
 * lift, and a lift before it begins makes it fail. Translation and velocity come from these window
 * points converted into the requested view.
 */
#include "UIPanGestureRecognizer.h"

#include <cmath>

#include "Foundation/Clock.h"
#include "UITouch.h"
#include "UIView.h"
#include "UIWindow.h"

namespace {
CGPoint inView(CGPoint windowPoint, const UIView* gestureView, const UIView* view) {
    // A null view means window coordinates; gestureView is not used.
    if (!view) return windowPoint;
    (void)gestureView;
    return view->convertPointFromView(windowPoint, nullptr);
}
}  // namespace

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (touches.empty()) return;
    // Only the first touch counts; resetting all three points makes translation and velocity start
    // at zero.
    _start = _last = _previous = touches.front()->windowLocation();
    _lastTime = _previousTime = Clock::current().now();
    if (!acceptsStart(_start)) setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    auto s = state();
    if (s == UIGestureRecognizerStateFailed || s == UIGestureRecognizerStateCancelled) return;
    _previous = _last;
    _previousTime = _lastTime;
    _last = touches.front()->windowLocation();
    _lastTime = Clock::current().now();
    if (s == UIGestureRecognizerStatePossible) {
        // Example: a move from (5, 100) to (11, 108) covers hypot(6, 8) = 10 points and begins the
        // pan; a move under 10 points keeps waiting.
        if (std::hypot(_last.x - _start.x, _last.y - _start.y) < 10) return;
        if (!shouldBegin()) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
        setState(UIGestureRecognizerStateBegan);
    } else {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    auto s = state();
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (s == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    auto v = this->view();
    CGPoint a = inView(_start, v.get(), view), b = inView(_last, v.get(), view);
    return {b.x - a.x, b.y - a.y};
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    CGPoint b = inView(_last, this->view().get(), view);
    // Moves the start point so that translationInView(view) then returns exactly the given
    // translation.
    CGPoint a{b.x - translation.x, b.y - translation.y};
    _start = view ? view->convertPointToView(a, nullptr) : a;
}

CGPoint UIPanGestureRecognizer::velocityInView(const UIView* view) const {
    // Velocity uses only the last two samples; two samples with the same clock time give zero.
    double dt = _lastTime - _previousTime;
    if (dt <= 0) return CGPointZero;
    auto v = this->view();
    CGPoint a = inView(_previous, v.get(), view), b = inView(_last, v.get(), view);
    return {(b.x - a.x) / dt, (b.y - a.y) / dt};
}

bool UIScreenEdgePanGestureRecognizer::acceptsStart(CGPoint p) const {
    auto v = view();
    auto w = v ? v->window() : nullptr;
    // Without a window, a 320 by 568 area is assumed.
    CGRect b = w ? w->bounds() : CGRectMake(0, 0, 320, 568);
    // Edge zones are 20 points deep in window coordinates; with only the left edge set, a touch
    // starting at x = 25 fails the gesture at once.
    return ((edges & UIRectEdgeLeft) && p.x <= 20) || ((edges & UIRectEdgeRight) && p.x >= b.size.width - 20) ||
           ((edges & UIRectEdgeTop) && p.y <= 20) || ((edges & UIRectEdgeBottom) && p.y >= b.size.height - 20);
}

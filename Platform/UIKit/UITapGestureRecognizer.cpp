/*
 * Recognizes a tap: the first touch's window position is recorded when it begins, moving more than
 * 10 points away from it fails the gesture, and the gesture ends once the tap count is reached and
 * shouldBegin agrees.
 */
#include "UITapGestureRecognizer.h"

#include <cmath>

#include "UITouch.h"

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!touches.empty()) _start = touches.front()->windowLocation();
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (touches.empty() || state() != UIGestureRecognizerStatePossible) return;
    auto p = touches.front()->windowLocation();
    if (std::hypot(p.x - _start.x, p.y - _start.y) > 10) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touches.empty() || state() != UIGestureRecognizerStatePossible) return;
    // Too few taps leaves the state at Possible instead of failing it, so a later touch with a
    // higher count can still finish the gesture.
    if (touches.front()->tapCount() < _taps) return;
    if (!shouldBegin()) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    setState(UIGestureRecognizerStateEnded);
}

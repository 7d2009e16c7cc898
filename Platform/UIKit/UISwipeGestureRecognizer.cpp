/*
 * Recognises a discrete swipe by comparing where the first touch began with where it ended, in
 * window coordinates, against the allowed directions.
 */
#include "UISwipeGestureRecognizer.h"

#include <cmath>

#include "UITouch.h"

void UISwipeGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (!touches.empty()) _start = touches.front()->windowLocation();
}

void UISwipeGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    // Only a recogniser still in the Possible state can end as a swipe.
    if (touches.empty() || state() != UIGestureRecognizerStatePossible) return;
    auto p = touches.front()->windowLocation();
    double dx = p.x - _start.x, dy = p.y - _start.y;
    // For example, dx 80 with dy 30 is horizontal (30 < 40), but dy 45 is neither horizontal nor
    // vertical. Window y grows downward, so Up means negative dy.
    bool horizontal = std::fabs(dx) >= 50 && std::fabs(dy) < std::fabs(dx) / 2;
    bool vertical = std::fabs(dy) >= 50 && std::fabs(dx) < std::fabs(dy) / 2;
    // _direction is a bit mask, so one recogniser may accept several directions.
    bool ok = (horizontal && dx > 0 && (_direction & UISwipeGestureRecognizerDirectionRight)) ||
              (horizontal && dx < 0 && (_direction & UISwipeGestureRecognizerDirectionLeft)) ||
              (vertical && dy < 0 && (_direction & UISwipeGestureRecognizerDirectionUp)) ||
              (vertical && dy > 0 && (_direction & UISwipeGestureRecognizerDirectionDown));
    // A wrong direction or a refusal from shouldBegin fails the gesture.
    if (!ok || !shouldBegin()) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    setState(UIGestureRecognizerStateEnded);
}

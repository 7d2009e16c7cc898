#pragma once
// A swipe: the touch ends at least 50 points away in the direction asked,
// mostly along that axis.
#include "UIGestureRecognizer.h"

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned direction() const { return _direction; }
    void setDirection(unsigned d) { _direction = d; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    unsigned _direction = UISwipeGestureRecognizerDirectionRight;
    CGPoint _start;
};

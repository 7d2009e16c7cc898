#pragma once
// One finger on the screen: where it is (kept in window coordinates), where it
// was, its phase and the view it began in.
#include <memory>

#include "CGGeometry.h"

class UIView;
class UIWindow;

enum UITouchPhase : int {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

class UITouch {
public:
    UITouch(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view, CGPoint windowLocation);

    std::shared_ptr<UIView> view() const { return _view.lock(); }
    std::shared_ptr<UIWindow> window() const { return _window.lock(); }
    UITouchPhase phase() const { return _phase; }
    unsigned long tapCount() const { return _tapCount; }
    double timestamp() const { return _timestamp; }
    // In the view's coordinates; window coordinates for a null view.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint windowLocation() const { return _location; }

    // Driven by the window.
    void moveTo(CGPoint windowLocation);
    void setPhase(UITouchPhase phase) { _phase = phase; }
    void setTapCount(unsigned long n) { _tapCount = n; }

private:
    std::weak_ptr<UIWindow> _window;
    std::weak_ptr<UIView> _view;
    CGPoint _location, _previous;
    UITouchPhase _phase = UITouchPhaseBegan;
    unsigned long _tapCount = 1;
    double _timestamp = 0;
};

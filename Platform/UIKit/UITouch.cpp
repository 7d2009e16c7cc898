/*
 * Tracks one touch in window coordinates and converts on request into a view's space through the
 * window.
 */
#include "UITouch.h"

#include "Foundation/Clock.h"
#include "UIWindow.h"

UITouch::UITouch(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view, CGPoint windowLocation)
    : _window(window),
      _view(view),
      _location(windowLocation),
      _previous(windowLocation),
      _timestamp(Clock::current().now()) {}

CGPoint UITouch::locationInView(const UIView* view) const {
    auto w = _window.lock();
    // When no view is given, or the window has been freed, raw window coordinates are returned.
    if (!view || !w) return _location;
    return view->convertPointFromView(_location, w.get());
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    auto w = _window.lock();
    if (!view || !w) return _previous;
    return view->convertPointFromView(_previous, w.get());
}

void UITouch::moveTo(CGPoint windowLocation) {
    // The current location becomes the previous one before the update, so each move keeps exactly
    // one step of history.
    _previous = _location;
    _location = windowLocation;
    _timestamp = Clock::current().now();
}

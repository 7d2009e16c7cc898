/*
 * Keeps a recogniser's targets, state and the touches it has seen. setState is the one path that
 * sends actions, so subclasses report progress by moving the state. The base touch handlers only
 * collect touches and handle cancellation, and reset returns the recogniser to Possible with no
 * touches.
 */
#include "UIGestureRecognizer.h"

#include <algorithm>

#include "UITouch.h"
#include "UIView.h"

void UIGestureRecognizer::addTarget(const void* target, Action action) {
    // An empty action is ignored, and duplicates are kept.
    if (action) _targets.push_back({target, std::move(action)});
}

void UIGestureRecognizer::removeTarget(const void* target) {
    _targets.erase(std::remove_if(_targets.begin(), _targets.end(),
                                  [&](auto& t) { return target == nullptr || t.target == target; }),
                   _targets.end());
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
    _state = s;
    // Possible and Failed are stored silently. Every other state, even a repeat of the current
    // one, calls each target from a copy of the list.
    if (s == UIGestureRecognizerStatePossible || s == UIGestureRecognizerStateFailed) return;
    auto keep = weak_from_this().lock();
    auto targets = _targets;
    for (auto& t : targets) t.action(*this);
}

void UIGestureRecognizer::setEnabled(bool e) {
    _enabled = e;
    // Disabling mid-gesture sends Cancelled, then reset returns the recogniser to Possible and
    // drops its touches. Enabling only sets the flag.
    if (!e && (_state == UIGestureRecognizerStateBegan || _state == UIGestureRecognizerStateChanged))
        setState(UIGestureRecognizerStateCancelled);
    if (!e) reset();
}

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
    // The view is held as a raw pointer; going through its weak_from_this gives null when no
    // shared_ptr owns it.
    return _view ? std::static_pointer_cast<UIView>(_view->weak_from_this().lock()) : nullptr;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (_touches.empty()) return CGPointZero;
    return _touches.front()->locationInView(view);
}

bool UIGestureRecognizer::shouldBegin() {
    // Expired recognisers are skipped. One that has left Possible without failing blocks this one
    // from beginning.
    for (auto& w : _mustFail)
        if (auto o = w.lock();
            o && o->state() != UIGestureRecognizerStatePossible && o->state() != UIGestureRecognizerStateFailed)
            return false;
    if (auto d = delegate())
        if (auto a = d->gestureRecognizerShouldBegin(*this); a && !*a) return false;
    if (auto v = view()) return v->gestureRecognizerShouldBegin(*this);
    return true;
}

void UIGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // Touches pile up across calls until reset clears them.
    for (auto& t : touches) _touches.push_back(t);
}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    // A gesture in progress sends Cancelled; otherwise the state becomes Failed without any
    // actions.
    if (_state == UIGestureRecognizerStateBegan || _state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else
        _state = UIGestureRecognizerStateFailed;
}
void UIGestureRecognizer::reset() {
    _state = UIGestureRecognizerStatePossible;
    _touches.clear();
}

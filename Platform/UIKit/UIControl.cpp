/*
 * Implements target-action dispatch, the control state flags and touch tracking. Each touch
 * handler calls the tracking hooks, sets the highlight through setHighlighted (which calls
 * stateDidChange), and ends by calling sendActionsForControlEvents with the event bits for that
 * phase. Registrations live in _targets, one entry per accepted addTarget call, and each entry
 * holds its own event mask. The handlers and dispatch first lock a strong reference, so an action
 * that drops the other owners cannot destroy the control mid-call.
 */
#include "UIControl.h"

#include <algorithm>

#include "UITouch.h"

UIControl::UIControl(CGRect frame) : UIView(frame) {}

void UIControl::addTarget(const void* target, Action action, unsigned events) {
    // An empty action or a zero mask is ignored, so no entry starts with no events. Duplicates are
    // not merged: adding the same target twice for TouchUpInside makes it fire twice.
    if (!action || events == 0) return;
    _targets.push_back({target, std::move(action), events});
}

void UIControl::removeTarget(const void* target, unsigned events) {
    // Only the given bits are cleared. An entry registered for TouchDown|TouchUpInside and removed
    // for TouchDown still fires on TouchUpInside. Entries left with no bits are dropped below.
    for (auto& e : _targets)
        if (target == nullptr || e.target == target) e.events &= ~events;
    _targets.erase(std::remove_if(_targets.begin(), _targets.end(), [](auto& e) { return e.events == 0; }),
                   _targets.end());
}

std::vector<const void*> UIControl::allTargets() const {
    std::vector<const void*> out;
    for (auto& e : _targets)
        if (std::find(out.begin(), out.end(), e.target) == out.end()) out.push_back(e.target);
    return out;
}

unsigned UIControl::allControlEvents() const {
    unsigned all = 0;
    for (auto& e : _targets) all |= e.events;
    return all;
}

std::size_t UIControl::actionCountForTarget(const void* target, unsigned events) const {
    // Counts entries, not targets; an entry counts if it shares any bit with events.
    return static_cast<std::size_t>(std::count_if(_targets.begin(), _targets.end(),
                                                  [&](auto& e) { return e.target == target && (e.events & events); }));
}

void UIControl::sendActionsForControlEvents(unsigned events) {
    auto keep = weak_from_this().lock();
    // Iterates a copy, so an action that adds or removes targets cannot invalidate the loop.
    // Changes made during dispatch take effect from the next send.
    auto targets = _targets;
    for (auto& e : targets)
        if (e.events & events) e.action(*this);
}

void UIControl::setEnabled(bool e) {
    _enabled = e;
    // Disabling also drops the highlight at once.
    if (!e) _highlighted = false;
    stateDidChange();
}
void UIControl::setSelected(bool s) {
    _selected = s;
    stateDidChange();
}
void UIControl::setHighlighted(bool h) {
    _highlighted = h;
    stateDidChange();
}

unsigned UIControl::state() const {
    // Normal is zero and the other flags OR together; for example, disabled and selected gives 2|4
    // = 6.
    unsigned s = UIControlStateNormal;
    if (_highlighted) s |= UIControlStateHighlighted;
    if (!_enabled) s |= UIControlStateDisabled;
    if (_selected) s |= UIControlStateSelected;
    return s;
}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint p, UIEvent* event) {
    // For a point inside a visible, disabled control, no view is answered, rather than letting
    // UIView::hitTest pick this control or one of its subviews.
    if (!_enabled && pointInside(p, event) && !isHidden()) return nullptr;
    return UIView::hitTest(p, event);
}

// The default hooks accept every touch and keep tracking; subclasses return false to stop tracking
// early.
bool UIControl::beginTrackingWithTouch(UITouch&, UIEvent*) { return true; }
bool UIControl::continueTrackingWithTouch(UITouch&, UIEvent*) { return true; }
void UIControl::endTrackingWithTouch(UITouch*, UIEvent*) {}
void UIControl::cancelTrackingWithEvent(UIEvent*) {}

namespace {
bool within(const UIView& v, CGPoint p, CGFloat slop) {
    // A negative inset grows the bounds by slop on every side. With slop 70, a 100 x 44 control
    // counts a touch anywhere in a 240 x 184 rectangle.
    return CGRectContainsPoint(CGRectInset(v.bounds(), -slop, -slop), p);
}
}  // namespace

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Only the first touch in the set is tracked, and a disabled control ignores touches.
    if (touches.empty() || !_enabled) return;
    auto keep = weak_from_this().lock();
    _touchInside = true;
    _tracking = beginTrackingWithTouch(*touches.front(), event);
    setHighlighted(true);
    unsigned ev = UIControlEventTouchDown;
    // A tapCount above 1 adds TouchDownRepeat to the same send, so the second press of a double
    // tap sends mask 1|2 = 3.
    if (touches.front()->tapCount() > 1) ev |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty() || !_enabled) return;
    auto keep = weak_from_this().lock();
    bool inside = within(*this, touches.front()->locationInView(this), kTouchSlop);
    // Comparing the old and new positions makes Enter or Exit fire only on the move that crosses
    // the edge, combined with DragInside or DragOutside.
    bool was = _touchInside;
    _touchInside = inside;
    setHighlighted(inside);
    // Once continueTrackingWithTouch returns false, it is not called again until the next
    // touchesBegan.
    if (_tracking) _tracking = continueTrackingWithTouch(*touches.front(), event);
    unsigned ev = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (inside && !was) ev |= UIControlEventTouchDragEnter;
    if (!inside && was) ev |= UIControlEventTouchDragExit;
    sendActionsForControlEvents(ev);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty() || !_enabled) return;
    auto keep = weak_from_this().lock();
    // The same slop applies, so a release up to kTouchSlop points outside the bounds still counts
    // as TouchUpInside.
    bool inside = within(*this, touches.front()->locationInView(this), kTouchSlop);
    _touchInside = inside;
    endTrackingWithTouch(touches.front().get(), event);
    _tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, UIEvent* event) {
    // Unlike the other handlers, this runs even when the control is disabled or the set is empty,
    // so tracking and highlight are reset in every case.
    auto keep = weak_from_this().lock();
    cancelTrackingWithEvent(event);
    _tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

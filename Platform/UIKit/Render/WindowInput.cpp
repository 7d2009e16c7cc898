/*
 * Turns desktop pointer and keyboard events into touches, scrolling and text edits for a UIWindow.
 * `_touch` holds the single finger from pointerDown until pointerUp or cancel. `_modalPress`
 * records that a press began while a modal overlay was laid out, so its release goes to
 * ModalOverlay::click and no touch is ever created. The keyboard methods look up the current first
 * responder and act by its type: a UITextField or an editable UITextView; anything else refuses
 * the key.
 */
#include "WindowInput.h"

#include <algorithm>

#include "ModalOverlay.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

void WindowInput::pointerDown(UIWindow& window, CGPoint p) {
    if (_touch) window.touchUp(_touch);  // a lost release: end the old finger first
    _touch.reset();
    // The overlay is checked only at press time, so an overlay that appears mid-press does not
    // take over a touch already under way.
    _modalPress = ModalOverlay::layout(window.bounds().size).has_value();
    if (!_modalPress) _touch = window.touchDown(p);
}

void WindowInput::pointerMove(UIWindow& window, CGPoint p) {
    if (_touch) window.touchMove(_touch, p);
}

void WindowInput::pointerUp(UIWindow& window, CGPoint p) {
    if (_modalPress) {
        _modalPress = false;
        ModalOverlay::click(p, window.bounds().size);
        return;
    }
    if (!_touch) return;
    // The release may land away from the last reported move, so one final move makes the touch end
    // where the button came up.
    if (!(_touch->windowLocation() == p)) window.touchMove(_touch, p);
    // `_touch` is emptied before touchUp, so isPressed is already false while the window handles
    // the release.
    auto touch = std::move(_touch);
    _touch.reset();
    window.touchUp(touch);
}

void WindowInput::cancel(UIWindow& window) {
    if (!_touch) return;
    auto touch = std::move(_touch);
    _touch.reset();
    window.touchCancel(touch);
}

bool WindowInput::wheel(UIWindow& window, CGPoint p, CGFloat dx, CGFloat dy) {
    // Walks outward from the hit view and moves the innermost enabled scroll view that can still
    // move. Example: one notch down (dy 1) at offset y 100 gives 100 - 40 = 60. The upper bound
    // uses max(lo, hi) because content smaller than the view can make hi less than lo, which
    // std::clamp does not accept.
    auto hit = window.hitTest(p, nullptr);
    for (UIView* v = hit.get(); v; v = v->superviewPtr()) {
        auto* scroll = dynamic_cast<UIScrollView*>(v);
        if (!scroll || !scroll->isScrollEnabled()) continue;
        CGPoint lo = scroll->minimumContentOffset(), hi = scroll->maximumContentOffset();
        CGPoint o = scroll->contentOffset();
        CGPoint n{std::clamp(o.x - dx * kWheelStep, lo.x, std::max(lo.x, hi.x)),
                  std::clamp(o.y - dy * kWheelStep, lo.y, std::max(lo.y, hi.y))};
        if (n == o) continue;  // at its end: an outer scroll view may move
        scroll->setContentOffset(n);
        return true;
    }
    return false;
}

bool WindowInput::text(const std::string& utf8) {
    UIResponder* first = UIResponder::currentFirstResponder();
    // A text field inserts through its own typeText, but a text view only gets the text appended
    // at its end.
    if (auto* field = dynamic_cast<UITextField*>(first)) return field->typeText(utf8);
    if (auto* view = dynamic_cast<UITextView*>(first)) {
        if (!view->isEditable()) return false;
        view->setText(view->text() + utf8);
        return true;
    }
    return false;
}

bool WindowInput::backspace() {
    UIResponder* first = UIResponder::currentFirstResponder();
    auto dropLast = [](const std::string& s) {
        // The string is decoded before dropping, so one backspace removes the last decoded
        // character rather than the last byte of a multibyte sequence.
        auto u = TextLayout::decodeUTF8(s);
        if (!u.empty()) u.pop_back();
        return TextLayout::encodeUTF8(u);
    };
    if (auto* field = dynamic_cast<UITextField*>(first)) {
        if (field->text().empty()) return false;
        field->setText(dropLast(field->text()));
        // setText does not go through typing, so the field's editing-changed listeners are told
        // here.
        field->sendActionsForControlEvents(UIControlEventEditingChanged);
        return true;
    }
    if (auto* view = dynamic_cast<UITextView*>(first)) {
        if (!view->isEditable() || view->text().empty()) return false;
        view->setText(dropLast(view->text()));
        return true;
    }
    return false;
}

bool WindowInput::returnKey() {
    UIResponder* first = UIResponder::currentFirstResponder();
    if (auto* field = dynamic_cast<UITextField*>(first)) {
        field->pressReturn();
        return true;
    }
    // Return in a text view is a newline typed through text(), so a view that is not editable
    // refuses it there.
    if (dynamic_cast<UITextView*>(first)) return text("\n");
    return false;
}

#include "UITextField.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKeyboard.h"

namespace {
void post(std::string_view name, const void* object) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(name), object);
}
}  // namespace

UITextField::UITextField(CGRect frame) : UIControl(frame) {}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    if (!canBecomeFirstResponder()) return false;
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldBeginEditing(*this); ok && !*ok) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    _editing = true;
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    post(UITextFieldTextDidBeginEditingNotification, this);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    UIKeyboard::show();
    return true;
}

bool UITextField::canResignFirstResponder() const {
    if (_forceResign) return true;
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldEndEditing(const_cast<UITextField&>(*this)); ok && !*ok) return false;
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    if (!UIControl::resignFirstResponder()) return false;
    _editing = false;
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    post(UITextFieldTextDidEndEditingNotification, this);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    UIKeyboard::hide();
    return true;
}

bool UITextField::typeText(const std::string& text) {
    auto keep = weak_from_this().lock();
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldChangeCharactersInRange(*this, {_text.size(), 0}, text); ok && !*ok)
            return false;
    _text += text;
    sendActionsForControlEvents(UIControlEventEditingChanged);
    post(UITextFieldTextDidChangeNotification, this);
    return true;
}

void UITextField::pressReturn() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldReturn(*this); ok && !*ok) return;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::clear() {
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldClear(*this); ok && !*ok) return;
    _text.clear();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (isEnabled() && isTouchInside()) becomeFirstResponder();
}

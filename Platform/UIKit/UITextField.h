/*
 * Declares the field's state and the delegate interface the implementation consults. Each
 * should-callback returns an optional bool: only an explicit false vetoes, while nullopt or true
 * lets the action go ahead. The field holds its delegate weakly and its input and accessory views
 * strongly, and its editing flag changes only when it becomes or resigns first responder. Also
 * declares the notification names posted while editing and the border, return-key, keyboard and
 * view-mode enums.
 */
#pragma once
// A text field: text, placeholder, font and colour, a delegate asked before
// editing begins and ends, before each change and on return, the editing
// control events, and input and accessory views. Becoming first responder
// shows the keyboard (and posts its notifications); resigning hides it.
// typeText and pressReturn act as a person typing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "NSAttributedString.h"
#include "UIControl.h"

// Notification names are posted with the field itself as the object.
inline constexpr std::string_view UITextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr std::string_view UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr std::string_view UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class UITextField;

// A character span given as a location and a length; typeText passes one with length 0 at the end
// of the text.
struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    // The default nullopt means no opinion, which the field treats the same as true.
    virtual std::optional<bool> textFieldShouldBeginEditing(UITextField&) { return std::nullopt; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual std::optional<bool> textFieldShouldEndEditing(UITextField&) { return std::nullopt; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    // Receives the field, the range being replaced and the replacement text.
    virtual std::optional<bool> textFieldShouldChangeCharactersInRange(UITextField&, NSRange, const std::string&) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(UITextField&) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldReturn(UITextField&) { return std::nullopt; }
};

enum UITextBorderStyle : int {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3
};
// The enumerator values are fixed and not contiguous, so a raw int maps to a named case only when
// it equals one of these values.
enum UIReturnKeyType : int { UIReturnKeyDefault = 0, UIReturnKeyGo = 1, UIReturnKeySearch = 6, UIReturnKeyDone = 9 };
enum UIKeyboardType : int { UIKeyboardTypeDefault = 0, UIKeyboardTypeNumberPad = 4, UIKeyboardTypeEmailAddress = 7 };
enum UITextFieldViewMode : int {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3
};

// Control events go out through sendActionsForControlEvents and notifications through the default
// centre. A const field can still call the delegate, which takes a mutable reference.
class UITextField : public UIControl {
public:
    explicit UITextField(CGRect frame = CGRectZero);

    const std::string& text() const { return _text; }
    // Replaces the text directly, without asking the delegate or sending events and notifications.
    void setText(std::string t) { _text = std::move(t); }
    const std::optional<std::string>& placeholder() const { return _placeholder; }
    void setPlaceholder(std::optional<std::string> p) { _placeholder = std::move(p); }
    const std::optional<NSAttributedString>& attributedPlaceholder() const { return _attributedPlaceholder; }
    void setAttributedPlaceholder(std::optional<NSAttributedString> p) { _attributedPlaceholder = std::move(p); }
    const UIFont& font() const { return _font; }
    void setFont(UIFont f) { _font = std::move(f); }
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor c) { _textColor = c; }
    // Stored as an int and cast to NSTextAlignment when drawn; 0 is the default.
    int textAlignment() const { return _alignment; }
    void setTextAlignment(int a) { _alignment = a; }
    UITextBorderStyle borderStyle() const { return _borderStyle; }
    void setBorderStyle(UITextBorderStyle s) { _borderStyle = s; }
    UIReturnKeyType returnKeyType() const { return _returnKey; }
    void setReturnKeyType(UIReturnKeyType r) { _returnKey = r; }
    UIKeyboardType keyboardType() const { return _keyboardType; }
    void setKeyboardType(UIKeyboardType k) { _keyboardType = k; }
    bool isSecureTextEntry() const { return _secure; }
    void setSecureTextEntry(bool s) { _secure = s; }
    UITextFieldViewMode clearButtonMode() const { return _clearMode; }
    void setClearButtonMode(UITextFieldViewMode m) { _clearMode = m; }
    bool isEditing() const { return _editing; }

    // Returns null once the delegate has been freed, and every caller checks for that.
    std::shared_ptr<UITextFieldDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> d) { _delegate = std::move(d); }
    // becomeFirstResponder passes the input view to the keyboard when it shows it.
    std::shared_ptr<UIView> inputView() const override { return _inputView; }
    void setInputView(std::shared_ptr<UIView> v) { _inputView = std::move(v); }
    std::shared_ptr<UIView> inputAccessoryView() const override { return _accessoryView; }
    void setInputAccessoryView(std::shared_ptr<UIView> v) { _accessoryView = std::move(v); }

    // A disabled field cannot take focus, so taps on it do nothing.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;

    // As a person typing at the end of the text; false when the delegate refused.
    bool typeText(const std::string& text);
    // The return key: asks the delegate, sends editing-did-end-on-exit.
    void pressReturn();
    // The clear button.
    void clear();

    // Its border, then the text (dots when secure) or the placeholder in one
    // line inset from the border, and the caret while editing.
    void drawRect(CGRect rect) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    std::string _text;
    std::optional<std::string> _placeholder;
    std::optional<NSAttributedString> _attributedPlaceholder;
    // The default font is the system font at 17 points.
    UIFont _font = UIFont::systemFontOfSize(17);
    UIColor _textColor = UIColor::blackColor();
    int _alignment = 0;
    UITextBorderStyle _borderStyle = UITextBorderStyleNone;
    UIReturnKeyType _returnKey = UIReturnKeyDefault;
    UIKeyboardType _keyboardType = UIKeyboardTypeDefault;
    bool _secure = false;
    UITextFieldViewMode _clearMode = UITextFieldViewModeNever;
    bool _editing = false;
    // When set, canResignFirstResponder skips the delegate's veto.
    bool _forceResign = false;
    // Held weakly so the field never keeps its delegate alive.
    std::weak_ptr<UITextFieldDelegate> _delegate;
    std::shared_ptr<UIView> _inputView, _accessoryView;
};

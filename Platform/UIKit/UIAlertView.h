#pragma once
// An alert: a title, a message and buttons numbered as the platform numbers
// them (the cancel button 0 when there is one, the others after it in their
// order). show() lists it with the application; tapButtonAtIndex taps a
// button as a person would: the delegate hears clickedButtonAtIndex, then
// will-dismiss and did-dismiss, and the completion block (the modal alert
// with a completion) receives the index.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIView.h"

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, long /*buttonIndex*/) {}
    virtual void alertViewCancel(UIAlertView&) {}
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, long /*buttonIndex*/) {}
};

class UIAlertView : public UIView {
public:
    using TapBlock = std::function<void(UIAlertView&, long buttonIndex)>;

    UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                std::weak_ptr<UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                std::vector<std::string> otherButtonTitles);

    // The modal alert with a completion: shows at once; the block gets the
    // tapped button's index (the cancel button is 0).
    static std::shared_ptr<UIAlertView> showWithTitle(std::optional<std::string> title,
                                                      std::optional<std::string> message,
                                                      std::optional<std::string> cancelButtonTitle,
                                                      std::vector<std::string> otherButtonTitles, TapBlock tapBlock);

    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> t) { _title = std::move(t); }
    const std::optional<std::string>& message() const { return _message; }
    void setMessage(std::optional<std::string> m) { _message = std::move(m); }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> d) { _delegate = std::move(d); }
    void setTapBlock(TapBlock b) { _tapBlock = std::move(b); }

    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(_buttons.size()); }
    // Nothing for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return _cancelIndex; }
    void setCancelButtonIndex(long i) { _cancelIndex = i; }
    long firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return _visible; }
    // As a person's tap; an index out of range does nothing.
    void tapButtonAtIndex(long index);
    // Dismissal by code: no clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(long index, bool animated);

private:
    void dismiss(long index, bool clicked);

    std::optional<std::string> _title, _message;
    std::weak_ptr<UIAlertViewDelegate> _delegate;
    std::vector<std::string> _buttons;
    long _cancelIndex = -1;
    bool _visible = false;
    TapBlock _tapBlock;
};

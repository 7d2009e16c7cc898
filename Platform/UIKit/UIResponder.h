#pragma once
// The responder chain: touches travel from the hit view to its controller,
// its superview and so on up to the window and the application; one
// responder at a time is the first responder.
#include <memory>
#include <string>
#include <vector>

class UITouch;
class UIEvent;
class UIView;

using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder();

    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder that is first now, if any.
    static UIResponder* currentFirstResponder();

    // Each passes the touches on to the next responder.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

    // The keyboard's replacement and the bar above it while editing.
    virtual std::shared_ptr<UIView> inputView() const { return nullptr; }
    virtual std::shared_ptr<UIView> inputAccessoryView() const { return nullptr; }

    // Nib loading: the loader connects the outlets a nib names on its owner
    // (true when the name is known), then awakes every object it made.
    virtual bool setOutlet(const std::string& /*name*/, const std::shared_ptr<UIResponder>& /*object*/) {
        return false;
    }
    virtual void awakeFromNib() {}

protected:
    UIResponder() = default;
};

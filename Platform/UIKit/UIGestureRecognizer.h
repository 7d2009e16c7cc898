#pragma once
// Gesture recognisers: the window hands them the touches of their view (and
// of the views inside it) before the view gets them. A recogniser that
// recognises sends its actions and, with cancelsTouchesInView, cancels the
// view's touches.
#include <memory>
#include <optional>
#include <vector>

#include "CGGeometry.h"
#include "UIResponder.h"
#include "UITargetAction.h"

class UIView;
class UIGestureRecognizer;
class UITouch;

enum UIGestureRecognizerState : int {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

// Optional methods answer nothing when not implemented.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual std::optional<bool> gestureRecognizerShouldBegin(UIGestureRecognizer&) { return std::nullopt; }
    virtual std::optional<bool> gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) {
        return std::nullopt;
    }
    virtual std::optional<bool> gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer&, UIGestureRecognizer&) {
        return std::nullopt;
    }
};

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    UIGestureRecognizer() = default;
    UIGestureRecognizer(const void* target, Action action) { addTarget(target, std::move(action)); }
    virtual ~UIGestureRecognizer() = default;

    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);  // null removes every target
    std::size_t targetCount() const { return _targets.size(); }

    UIGestureRecognizerState state() const { return _state; }
    // Sends the actions for Began, Changed, Ended and Cancelled.
    void setState(UIGestureRecognizerState s);
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return _cancelsTouchesInView; }
    void setCancelsTouchesInView(bool c) { _cancelsTouchesInView = c; }
    bool delaysTouchesBegan() const { return _delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool d) { _delaysTouchesBegan = d; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> d) { _delegate = std::move(d); }
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) {
        _mustFail.push_back(other);
    }

    std::shared_ptr<UIView> view() const;
    void setView(UIView* view) { _view = view; }  // internal: set by UIView
    // The current touch position in the view's coordinates.
    CGPoint locationInView(const UIView* view) const;
    std::size_t numberOfTouches() const { return _touches.size(); }

    // Driven by the window.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    virtual void reset();

protected:
    // Asks the delegate and the view whether it may begin.
    bool shouldBegin();
    UITouchSet _touches;

private:
    std::vector<UITargetAction<UIGestureRecognizer>> _targets;
    std::vector<std::weak_ptr<UIGestureRecognizer>> _mustFail;
    UIGestureRecognizerState _state = UIGestureRecognizerStatePossible;
    std::weak_ptr<UIGestureRecognizerDelegate> _delegate;
    UIView* _view = nullptr;
    bool _enabled = true;
    bool _cancelsTouchesInView = true;
    bool _delaysTouchesBegan = false;
};

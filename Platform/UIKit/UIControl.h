/*
 * Declares the control bit sets, the content alignment enums and UIControl, a UIView that keeps
 * target-action registrations and turns raw touches into control events. Subclasses override the
 * tracking hooks to steer a touch and stateDidChange to redraw after a flag changes.
 */
#pragma once
// Controls: target-action with the iOS control-event values, the states
// normal, highlighted, disabled and selected, and touch tracking (touch down,
// drag inside/outside, touch up inside/outside, cancel).
#include <vector>

#include "UITargetAction.h"
#include "UIView.h"

// Touch events take bits 0 to 8, ValueChanged takes bit 12 and editing events take bits 16 to 19.
// Each group mask covers its range; for example, AllTouchEvents (0xFFF) spans bits 0 to 11 and so
// includes TouchCancel.
enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventApplicationReserved = 0x0F000000,
    UIControlEventSystemReserved = 0xF0000000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

// These are bits to OR together. Normal is the absence of the others, so testing state() &
// UIControlStateNormal is always false.
enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

// UIControl only stores the alignments; setting either one marks layout as needed so a subclass
// can place its content.
enum UIControlContentHorizontalAlignment : int {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : int {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl&)>;
    explicit UIControl(CGRect frame = CGRectZero);

    void addTarget(const void* target, Action action, unsigned events);
    template <typename T, typename M>
    void addTarget(const std::shared_ptr<T>& target, M method, unsigned events) {
        // The shared_ptr's raw pointer becomes the target key, so removeTarget(target.get()) finds
        // this registration. UIAction builds the callable from the target and method.
        addTarget(target.get(), UIAction<UIControl>(target, method), events);
    }
    // A null target removes every target of those events.
    void removeTarget(const void* target, unsigned events = UIControlEventAllEvents);
    // Lists the distinct targets in first-registration order.
    std::vector<const void*> allTargets() const;
    // ORs every entry's mask together; the result is 0 when nothing is registered.
    unsigned allControlEvents() const;
    // How many actions the target has for these events.
    std::size_t actionCountForTarget(const void* target, unsigned events) const;
    // Calls the actions of every target registered for any of these events.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return _enabled; }
    // The setters are virtual, and each one ends in stateDidChange even when the value is
    // unchanged.
    virtual void setEnabled(bool e);
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool h);
    unsigned state() const;
    // Becomes true in touchesBegan when beginTrackingWithTouch accepts, and false after a refused
    // continue, an end or a cancel.
    bool isTracking() const { return _tracking; }
    // Whether the last tracked position lay within the bounds grown by kTouchSlop.
    bool isTouchInside() const { return _touchInside; }
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return _hAlign; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
        _hAlign = a;
        setNeedsLayout();
    }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return _vAlign; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
        _vAlign = a;
        setNeedsLayout();
    }

    // The begin and continue hooks return whether tracking goes on; end and cancel are
    // notifications.
    virtual bool beginTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual bool continueTrackingWithTouch(UITouch& touch, UIEvent* event);
    virtual void endTrackingWithTouch(UITouch* touch, UIEvent* event);
    virtual void cancelTrackingWithEvent(UIEvent* event);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    std::shared_ptr<UIView> hitTest(CGPoint p, UIEvent* event) override;

protected:
    // A touch stays "inside" within this margin around the bounds.
    static constexpr CGFloat kTouchSlop = 70;
    // Called after each enabled, selected or highlighted setter.
    virtual void stateDidChange() {}

private:
    // One registration. Several entries may share a target with different masks.
    struct Entry {
        const void* target;
        Action action;
        unsigned events;
    };
    std::vector<Entry> _targets;
    bool _enabled = true, _selected = false, _highlighted = false;
    bool _tracking = false, _touchInside = false;
    UIControlContentHorizontalAlignment _hAlign = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment _vAlign = UIControlContentVerticalAlignmentCenter;
};

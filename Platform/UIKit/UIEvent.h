/*
 * Wraps a touch set and a timestamp in an event that cannot be changed after construction. Its
 * type is always touches, whatever the set holds, and the timestamp defaults to 0.
 */
#pragma once
// A touch event: the touches that take part in it.
#include "UIResponder.h"

enum UIEventType : int { UIEventTypeTouches = 0, UIEventTypeMotion = 1, UIEventTypeRemoteControl = 2 };

class UIEvent {
public:
    explicit UIEvent(UITouchSet touches, double timestamp = 0) : _touches(std::move(touches)), _timestamp(timestamp) {}
    UIEventType type() const { return UIEventTypeTouches; }
    const UITouchSet& allTouches() const { return _touches; }
    double timestamp() const { return _timestamp; }

private:
    UITouchSet _touches;
    double _timestamp;
};

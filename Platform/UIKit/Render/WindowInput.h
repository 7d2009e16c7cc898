#pragma once
// A desktop's pointer and keyboard turned into what a person does on the
// device: a pressed button is a finger (down, moves, up through the window's
// hit testing, gesture recognisers and responder chain), the wheel scrolls
// the innermost scroll view under the pointer, typed text goes to the first
// responder. While an alert or action sheet is up, clicks go to its buttons
// (ModalOverlay) and the window sees none. Points are in the window's coordinates.
#include <memory>
#include <string>

#include "UIKit/CGGeometry.h"

class UIWindow;
class UITouch;

class WindowInput {
public:
    // Lines per wheel notch, in points.
    static constexpr CGFloat kWheelStep = 40;

    void pointerDown(UIWindow& window, CGPoint p);
    // Only while pressed; a move without a press is ignored.
    void pointerMove(UIWindow& window, CGPoint p);
    void pointerUp(UIWindow& window, CGPoint p);
    // Notches as the desktop reports them: positive dy scrolls towards the top.
    // True when a scroll view moved.
    bool wheel(UIWindow& window, CGPoint p, CGFloat dx, CGFloat dy);
    // True when the first responder took the text.
    bool text(const std::string& utf8);
    bool backspace();
    bool returnKey();
    bool isPressed() const { return static_cast<bool>(_touch); }
    // The window the pointer went down in closes or changes: the touch is cancelled.
    void cancel(UIWindow& window);

private:
    std::shared_ptr<UITouch> _touch;
    bool _modalPress = false;
};

/*
 * Declares a gesture recognizer configured by how many taps and how many touches it needs. It
 * overrides the began, moved and ended touch callbacks, which share the _start point between
 * calls.
 */
#pragma once
// A tap: the touch ends within 10 points of where it began, with enough taps.
#include "UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned long numberOfTapsRequired() const { return _taps; }
    void setNumberOfTapsRequired(unsigned long n) { _taps = n; }
    unsigned long numberOfTouchesRequired() const { return _touchesRequired; }
    void setNumberOfTouchesRequired(unsigned long n) { _touchesRequired = n; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

private:
    // Both default to 1, so a recognizer that is never configured asks for a single tap made with
    // one touch.
    unsigned long _taps = 1, _touchesRequired = 1;
    CGPoint _start;
};

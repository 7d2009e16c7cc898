#pragma once
// A pan: begins once the touch has moved 10 points, then reports changes
// with the translation from where it began.
#include "UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;
    unsigned long minimumNumberOfTouches = 1, maximumNumberOfTouches = 10;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

protected:
    // Whether a pan starting at this window point may be followed.
    virtual bool acceptsStart(CGPoint /*windowPoint*/) const { return true; }

private:
    CGPoint _start, _last, _previous;
    double _lastTime = 0, _previousTime = 0;
};

enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1,
    UIRectEdgeLeft = 2,
    UIRectEdgeBottom = 4,
    UIRectEdgeRight = 8,
    UIRectEdgeAll = 15,
};

// A pan that starts within 20 points of one of the edges of its window.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
public:
    using UIPanGestureRecognizer::UIPanGestureRecognizer;
    unsigned edges = UIRectEdgeLeft;

protected:
    bool acceptsStart(CGPoint windowPoint) const override;
};

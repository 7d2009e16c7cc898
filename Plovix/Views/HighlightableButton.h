#pragma once
// A button whose pressed look is a short fade of the whole button. Made from
// a nib, the nib's builder makes it with its frame, applies the nib's
// settings, and awakeFromNib finishes the decoding (initWithCoder).
#include "UIKit/UIButton.h"

class HighlightableButton : public UIButton {
public:
    static constexpr double kFadeDuration = 0.15;
    static constexpr CGFloat kPressedAlpha = 0.3;

    // initWithFrame:
    explicit HighlightableButton(CGRect frame = CGRectZero);
    // The nib-decoding part of initWithCoder:, run once.
    virtual void initWithCoder();
    void awakeFromNib() override;

    void commonInit();
    void changeAlpha(double alpha);
    double alphaCachedValue() const { return _alphaCachedValue; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    bool _decoded = false;

private:
    double _alphaCachedValue = 1;
};

/*
 * Dims the button while touched and restores its earlier alpha when the touch ends or is
 * cancelled, each change animated over kFadeDuration. The highlighted title colour is set to the
 * normal one, so only the alpha shows the press.
 */
#include "HighlightableButton.h"

HighlightableButton::HighlightableButton(CGRect frame) : UIButton(frame) { commonInit(); }

void HighlightableButton::initWithCoder() { commonInit(); }

// The flag makes initWithCoder, which subclasses extend, run at most once from nib loading.
void HighlightableButton::awakeFromNib() {
    UIButton::awakeFromNib();
    if (_decoded) return;
    _decoded = true;
    initWithCoder();
}

void HighlightableButton::commonInit() {
    // Copies only the colour set at this moment; a normal colour set later is not carried over to
    // the highlighted state.
    setTitleColor(titleColorForState(UIControlStateNormal), UIControlStateHighlighted);
}

void HighlightableButton::changeAlpha(double alpha) {
    UIView::animateWithDuration(kFadeDuration, [this, alpha] { setAlpha(alpha); });
}

void HighlightableButton::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // The alpha is cached before dimming, so end or cancel restores the button's own value rather
    // than a fixed one.
    _alphaCachedValue = this->alpha();
    changeAlpha(kPressedAlpha);
    UIButton::touchesBegan(touches, event);
}

void HighlightableButton::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    changeAlpha(_alphaCachedValue);
    UIButton::touchesEnded(touches, event);
}

void HighlightableButton::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    changeAlpha(_alphaCachedValue);
    UIButton::touchesCancelled(touches, event);
}

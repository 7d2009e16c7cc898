/*
 * A trailer button that, while disabled, turns a spinner, swaps its image for a blank one of equal
 * size and greys its title. Enabling it again restores the saved originals.
 */
#include "TrailerButton.h"

#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

void TrailerButton::initWithCoder() {
    HighlightableButton::initWithCoder();
    // Saved so that setEnabled(true) can restore them.
    _color = titleColorForState(UIControlStateNormal);
    _image = imageForState(UIControlStateNormal);
    if (_image) {
        auto outer = UIGraphicsGetCurrentContext();
        // A transparent image of the same size and scale keeps the title in place while disabled.
        // The image is taken only if a new context was actually pushed.
        UIGraphicsBeginImageContextWithOptions(_image->size(), false, UIScreen::mainScreen()->scale());
        if (UIGraphicsGetCurrentContext() != outer) {
            _dummyImage = UIGraphicsGetImageFromCurrentImageContext();
            UIGraphicsEndImageContext();
        }
    }
    _indicatorView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    _indicatorView->setColor(UIColor::colorWithHexString("acabab"));
    _indicatorView->setHidesWhenStopped(true);
    addSubview(_indicatorView);
    // Right-aligned and centred vertically: a 44-point-high button with a 20-point spinner puts
    // the spinner's top at 12.
    _indicatorView->setRight(frame().size.width);
    _indicatorView->setTop(frame().size.height / 2 - _indicatorView->frame().size.height / 2);
}

void TrailerButton::setEnabled(bool enabled) {
    HighlightableButton::setEnabled(enabled);
    if (!_indicatorView) return;  // not decoded from a nib
    if (enabled) {
        _indicatorView->stopAnimating();
        UIButton::setImage(_image, UIControlStateNormal);
        setTitleColor(_color, UIControlStateNormal);
    } else {
        _indicatorView->startAnimating();
        UIButton::setImage(_dummyImage, UIControlStateNormal);
        setTitleColor(UIColor::colorWithHexString("acabab"), UIControlStateNormal);
    }
}

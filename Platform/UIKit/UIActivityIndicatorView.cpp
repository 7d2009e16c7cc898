#include "UIActivityIndicatorView.h"

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectZero), _style(style) {
    CGSize s = sizeThatFits({});
    setFrame(CGRectMake(0, 0, s.width, s.height));
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame)
    : UIView(frame), _style(UIActivityIndicatorViewStyleWhite) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s) { _style = s; }

void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
    _hidesWhenStopped = h;
    if (!_animating) setHidden(h);
}

void UIActivityIndicatorView::startAnimating() {
    _animating = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    _animating = false;
    if (_hidesWhenStopped) setHidden(true);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    return _style == UIActivityIndicatorViewStyleWhiteLarge ? CGSize{37, 37} : CGSize{20, 20};
}

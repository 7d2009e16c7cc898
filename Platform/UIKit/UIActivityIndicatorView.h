#pragma once
// A spinner: start and stop; hidden while stopped when hidesWhenStopped.
#include "UIView.h"

enum UIActivityIndicatorViewStyle : int {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
};

class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    explicit UIActivityIndicatorView(CGRect frame);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return _style; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s);
    std::optional<UIColor> color() const { return _color; }
    void setColor(std::optional<UIColor> c) { _color = c; }
    bool hidesWhenStopped() const { return _hidesWhenStopped; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _animating; }
    CGSize sizeThatFits(CGSize) const override;

private:
    UIActivityIndicatorViewStyle _style;
    std::optional<UIColor> _color;
    bool _hidesWhenStopped = true;
    bool _animating = false;
};

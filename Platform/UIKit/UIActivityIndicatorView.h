#pragma once
// A spinner: start and stop; hidden while stopped when hidesWhenStopped.
// Twelve spokes fading round the circle; while animating the brightest one
// steps on by a spoke every twelfth of a second on the clock.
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
    void drawRect(CGRect rect) override;
    // The spoke that shows brightest now (0 at the top, clockwise).
    int leadingSpoke() const;

private:
    double _animationStart = 0;
    UIActivityIndicatorViewStyle _style;
    std::optional<UIColor> _color;
    bool _hidesWhenStopped = true;
    bool _animating = false;
};

/*
 * Runs and draws a twelve-spoke spinner. startAnimating records the clock and adds a repeating
 * layer animation. The spokes are not moved by that animation: drawRect picks the brightest spoke
 * from the elapsed time through leadingSpoke. drawSpokes then strokes each spoke at its angle and
 * dims it by how far it sits behind the leading one.
 */
#include "UIActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "CAAnimation.h"
#include "Render/CairoDrawing.h"

namespace {
constexpr int kSpokes = 12;
// Seconds for the bright spoke to go once round, so it steps every kTurnDuration / kSpokes, one
// twelfth of a second.
constexpr double kTurnDuration = 1.0;
// Marks the layer as moving while the spinner turns (the window redraws).
constexpr const char* kTurnAnimationKey = "contents";
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectZero), _style(style) {
    // A spinner made from a style takes its natural size at the origin, while the frame
    // constructor keeps the frame it is given.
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
    // While spinning the view stays visible, and the new setting takes effect at the next stop.
    if (!_animating) setHidden(h);
}

void UIActivityIndicatorView::startAnimating() {
    // Unhides on every call, even when already animating.
    setHidden(false);
    // A second start keeps the first start time, so the spokes do not jump.
    if (_animating) return;
    _animating = true;
    _animationStart = CACurrentMediaTime();
    auto turn = CABasicAnimation::animationWithKeyPath(kTurnAnimationKey);
    turn->duration = kTurnDuration;
    // An infinite repeat count keeps the animation until stopAnimating removes it.
    turn->repeatCount = HUGE_VALF;
    layer()->addAnimation(turn, kTurnAnimationKey);
}

void UIActivityIndicatorView::stopAnimating() {
    if (_animating) layer()->removeAnimationForKey(kTurnAnimationKey);
    _animating = false;
    if (_hidesWhenStopped) setHidden(true);
}

int UIActivityIndicatorView::leadingSpoke() const {
    if (!_animating) return 0;
    // Clamped so that a clock reading before the start gives spoke 0. At 0.5 s, 0.5×12 + 1e-4
    // floors to 6; at 1.25 s it floors to 15, which wraps to spoke 3.
    double elapsed = std::max(0.0, CACurrentMediaTime() - _animationStart);
    // A hair over the step keeps the clock's rounding from holding a spoke back.
    return static_cast<int>(std::fmod(std::floor(elapsed * kSpokes / kTurnDuration + 1e-4), kSpokes));
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    // The large style is 37 points square and the others are 20; the size passed in is ignored.
    return _style == UIActivityIndicatorViewStyleWhiteLarge ? CGSize{37, 37} : CGSize{20, 20};
}

namespace {
void drawSpokes(cairo_t* cr, const UIActivityIndicatorView& v, int lead) {
    CGRect b = v.bounds();
    // An explicit colour wins; otherwise the Gray style draws grey and the other styles draw
    // white.
    UIColor colour =
        v.color().value_or(v.activityIndicatorViewStyle() == UIActivityIndicatorViewStyleGray ? UIColor::grayColor()
                                                                                              : UIColor::whiteColor());
    double size = std::min(b.size.width, b.size.height);
    double cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Stroke width and radii scale with the shorter side: a 20-point view draws 1.8-wide spokes
    // running from 4.4 to 9.2 points out from the centre.
    cairo_set_line_width(cr, size * 0.09);
    for (int i = 0; i < kSpokes; ++i) {
        // Spoke i sits at i×30° clockwise from the top: sin gives x, and the minus on cos puts 0
        // at the top because y grows downward.
        double angle = i * std::numbers::pi / 6;
        double inner = size * 0.22, outer = size * 0.46;
        cairo_move_to(cr, cx + inner * std::sin(angle), cy - inner * std::cos(angle));
        cairo_line_to(cr, cx + outer * std::sin(angle), cy - outer * std::cos(angle));
        // Spokes fade counter-clockwise behind the leading one.
        int behind = ((lead - i) % kSpokes + kSpokes) % kSpokes;
        // behind counts back from the lead, from 0 to 11, and each step takes 6.5% off the alpha,
        // so the spoke just ahead of the lead (behind 11) keeps 28.5%. For lead 3 and i 1, behind
        // is 2 and the alpha is scaled by 0.87.
        detail::setCairoColor(cr, colour.colorWithAlphaComponent(colour.alpha() * (1.0 - behind * 0.065)));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
}  // namespace

void UIActivityIndicatorView::drawRect(CGRect) {
    // Read once, so every spoke in this frame uses the same lead.
    int lead = leadingSpoke();
    detail::drawInCurrentContext([&](cairo_t* cr) { drawSpokes(cr, *this, lead); });
}

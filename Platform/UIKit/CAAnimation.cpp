/*
 * Computes what a running layer animation shows. activeDuration and progressAt turn elapsed time
 * into eased progress, and the valueAt overrides turn progress into a value, falling back to the
 * model value. Named timing functions map to cubic Bezier curves, whose y is found by bisecting on
 * x. CAInterpolate blends two values of the same variant kind field by field and serves both basic
 * and keyframe animations.
 */
#include "CAAnimation.h"

#include <algorithm>

#include "Foundation/Clock.h"

double CACurrentMediaTime() { return Clock::current().now(); }

double CAAnimation::activeDuration() const {
    // For example, duration 0 becomes 0.25, doubles to 0.5 when autoreversing, and times
    // repeatCount 3 gives 1.5. A repeat count below 1, including 0, counts as one pass.
    double d = effectiveDuration() * (autoreverses ? 2 : 1);
    if (std::isinf(repeatCount)) return INFINITY;
    return d * std::max(1.0f, repeatCount);
}

namespace {
// Core Animation's timing curves: cubic Beziers from (0, 0) to (1, 1).
struct Curve {
    double x1, y1, x2, y2;
};

// One coordinate of the Bezier at parameter s, with its end points fixed at 0 and 1.
double bezier(double a, double b, double s) {
    return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
}

double ease(const std::string& name, double t) {
    Curve c{0, 0, 1, 1};
    // An empty or unknown name, including "linear", leaves t unchanged.
    if (name == kCAMediaTimingFunctionEaseIn)
        c = {0.42, 0, 1, 1};
    else if (name == kCAMediaTimingFunctionEaseOut)
        c = {0, 0, 0.58, 1};
    else if (name == kCAMediaTimingFunctionEaseInEaseOut)
        c = {0.42, 0, 0.58, 1};
    else if (name == kCAMediaTimingFunctionDefault)
        c = {0.25, 0.1, 0.25, 1};
    else
        return t;
    // The curve's parameter where its x is t (x grows with s), then its y.
    double lo = 0, hi = 1, s = t;
    // Bisection on the curve parameter runs for at most 60 halvings, or until the interval is
    // under 1e-9. For easeInEaseOut at t = 0.5 the curve is symmetric, so s settles at 0.5 and y =
    // 0.1575 + 0.2175 + 0.125 = 0.5.
    for (int i = 0; i < 60 && hi - lo > 1e-9; ++i) {
        s = (lo + hi) / 2;
        if (bezier(c.x1, c.x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(c.y1, c.y2, (lo + hi) / 2);
}
}  // namespace

double CAAnimation::progressAt(double elapsed) const {
    double d = effectiveDuration();
    if (elapsed <= 0) return 0;
    // After the active time, an autoreversing animation is back at its start (0) and any other is
    // at its end (1).
    if (elapsed >= activeDuration()) return autoreverses ? 0 : 1;
    double cycle = autoreverses ? 2 * d : d;
    double t = std::fmod(elapsed, cycle) / d;
    // In the reversing half of a cycle, t between 1 and 2 is mirrored: with d = 1 and elapsed
    // 1.25, t = 1.25 becomes 0.75.
    if (t > 1) t = 2 - t;
    return ease(timingFunction, std::clamp(t, 0.0, 1.0));
}

CAAnimationValue CAInterpolate(const CAAnimationValue& a, const CAAnimationValue& b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    // Mismatched kinds jump straight to b.
    if (a.index() != b.index()) return b;
    if (auto* x = std::get_if<double>(&a)) return lerp(*x, std::get<double>(b));
    if (auto* x = std::get_if<CGPoint>(&a)) {
        auto& y = std::get<CGPoint>(b);
        return CGPoint{lerp(x->x, y.x), lerp(x->y, y.y)};
    }
    if (auto* x = std::get_if<CGSize>(&a)) {
        auto& y = std::get<CGSize>(b);
        return CGSize{lerp(x->width, y.width), lerp(x->height, y.height)};
    }
    if (auto* x = std::get_if<CGRect>(&a)) {
        auto& y = std::get<CGRect>(b);
        return CGRectMake(lerp(x->origin.x, y.origin.x), lerp(x->origin.y, y.origin.y),
                          lerp(x->size.width, y.size.width), lerp(x->size.height, y.size.height));
    }
    if (auto* x = std::get_if<UIColor>(&a)) {
        auto& y = std::get<UIColor>(b);
        return UIColor(lerp(x->red(), y.red()), lerp(x->green(), y.green()), lerp(x->blue(), y.blue()),
                       lerp(x->alpha(), y.alpha()));
    }
    auto& x = std::get<CATransform3D>(a);
    auto& y = std::get<CATransform3D>(b);
    CATransform3D r;
    // The 16 matrix entries are read consecutively starting at m11, and each one is blended.
    const CGFloat* px = &x.m11;
    const CGFloat* py = &y.m11;
    CGFloat* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(px[i], py[i]);
    return r;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

namespace {
std::optional<CAAnimationValue> add(const CAAnimationValue& a, const CAAnimationValue& b) {
    // Only numbers and points are summed. Other matching kinds answer b itself, and mismatched
    // kinds answer nothing.
    if (a.index() != b.index()) return std::nullopt;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* x = std::get_if<CGPoint>(&a))
        return CGPoint{x->x + std::get<CGPoint>(b).x, x->y + std::get<CGPoint>(b).y};
    return b;
}
}  // namespace

std::optional<CAAnimationValue> CABasicAnimation::valueAt(double p,
                                                          const std::optional<CAAnimationValue>& model) const {
    std::optional<CAAnimationValue> from = fromValue, to = toValue;
    if (!from && to && byValue) from = std::nullopt;
    // A missing end falls back to the model value. For example, toValue 1 with model opacity 0.5
    // runs from 0.5 to 1, and from 10 with byValue 5 gives 15.
    if (!from) from = model;
    if (!to && byValue && from) to = add(*from, *byValue);
    if (!to) to = model;
    if (!from || !to) return model;
    return CAInterpolate(*from, *to, p);
}

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CAKeyframeAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

std::optional<CAAnimationValue> CAKeyframeAnimation::valueAt(double p,
                                                             const std::optional<CAAnimationValue>& model) const {
    if (values.empty()) return model;
    if (values.size() == 1) return values[0];
    std::vector<double> times = keyTimes;
    // keyTimes of the wrong length are replaced by even spacing: three values give 0, 0.5 and 1.
    if (times.size() != values.size()) {
        times.clear();
        for (std::size_t i = 0; i < values.size(); ++i) times.push_back(static_cast<double>(i) / (values.size() - 1));
    }
    if (p <= times.front()) return values.front();
    for (std::size_t i = 1; i < values.size(); ++i)
        if (p <= times[i]) {
            double span = times[i] - times[i - 1];
            // p picks the first segment whose end time reaches it. With even times, p = 0.75 lands
            // in the second segment at t = 0.5, and a zero-length segment yields its end value.
            double t = span > 0 ? (p - times[i - 1]) / span : 1;
            // Discrete mode holds the segment's starting value.
            if (calculationMode == "discrete") return values[i - 1];
            return CAInterpolate(values[i - 1], values[i], t);
        }
    // Past the last key time, the final value holds.
    return values.back();
}

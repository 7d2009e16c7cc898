#include "CAAnimation.h"

#include <algorithm>

#include "Foundation/Clock.h"

double CACurrentMediaTime() { return Clock::current().now(); }

double CAAnimation::activeDuration() const {
    double d = effectiveDuration() * (autoreverses ? 2 : 1);
    if (std::isinf(repeatCount)) return INFINITY;
    return d * std::max(1.0f, repeatCount);
}

namespace {
double ease(const std::string& name, double t) {
    if (name == kCAMediaTimingFunctionEaseIn) return t * t;
    if (name == kCAMediaTimingFunctionEaseOut) return 1 - (1 - t) * (1 - t);
    if (name == kCAMediaTimingFunctionEaseInEaseOut || name == kCAMediaTimingFunctionDefault)
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return t;
}
}  // namespace

double CAAnimation::progressAt(double elapsed) const {
    double d = effectiveDuration();
    if (elapsed <= 0) return 0;
    if (elapsed >= activeDuration()) return autoreverses ? 0 : 1;
    double cycle = autoreverses ? 2 * d : d;
    double t = std::fmod(elapsed, cycle) / d;
    if (t > 1) t = 2 - t;
    return ease(timingFunction, std::clamp(t, 0.0, 1.0));
}

CAAnimationValue CAInterpolate(const CAAnimationValue& a, const CAAnimationValue& b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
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
    if (times.size() != values.size()) {
        times.clear();
        for (std::size_t i = 0; i < values.size(); ++i) times.push_back(static_cast<double>(i) / (values.size() - 1));
    }
    if (p <= times.front()) return values.front();
    for (std::size_t i = 1; i < values.size(); ++i)
        if (p <= times[i]) {
            double span = times[i] - times[i - 1];
            double t = span > 0 ? (p - times[i - 1]) / span : 1;
            if (calculationMode == "discrete") return values[i - 1];
            return CAInterpolate(values[i - 1], values[i], t);
        }
    return values.back();
}

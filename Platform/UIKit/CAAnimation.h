#pragma once
// Layer animations. Adding one to a layer (CALayer::addAnimation) copies it;
// it then runs on the run loop's clock: it stops with finished = true after
// beginTime + duration x repeatCount (never with an infinite repeat count),
// or with finished = false when it is removed or replaced under its key.
// The values feed the presentation layer, which the renderer draws; timing
// functions are Core Animation's cubic curves.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CATransform3D.h"
#include "UIColor.h"

// A value an animation carries, by key path: "opacity" double, "position"
// CGPoint, "bounds" CGRect, "transform" CATransform3D, "transform.rotation"
// double, "backgroundColor" UIColor ...
using CAAnimationValue = std::variant<double, CGPoint, CGSize, CGRect, CATransform3D, UIColor>;

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";
inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

class CAAnimation;

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation& /*anim*/) {}
    virtual void animationDidStop(CAAnimation& /*anim*/, bool /*finished*/) {}
};

class CAAnimation {
public:
    virtual ~CAAnimation() = default;
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

    double duration = 0;    // 0 means 0.25 seconds
    double beginTime = 0;   // absolute time on the clock; 0 means when added
    float repeatCount = 0;  // HUGE_VALF repeats for ever
    bool autoreverses = false;
    bool removedOnCompletion = true;
    std::string fillMode = kCAFillModeRemoved;
    std::string timingFunction;  // empty: linear
    float speed = 1;
    std::weak_ptr<CAAnimationDelegate> delegate;
    // Our addition: told when the animation stops, with finished.
    std::function<void(bool finished)> didStop;
    // Which view animation block made it (internal).
    const void* blockTag = nullptr;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    // Total active time; infinity for an endless animation.
    double activeDuration() const;
    // Progress 0...1 of the underlying value at `elapsed` seconds after begin.
    double progressAt(double elapsed) const;
};

class CAPropertyAnimation : public CAAnimation {
public:
    std::string keyPath;
    bool additive = false;
    bool cumulative = false;
    // The value at progress p, given the model value.
    virtual std::optional<CAAnimationValue> valueAt(double p, const std::optional<CAAnimationValue>& model) const = 0;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::optional<CAAnimationValue> fromValue, toValue, byValue;
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }
    std::optional<CAAnimationValue> valueAt(double p, const std::optional<CAAnimationValue>& model) const override;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::vector<CAAnimationValue> values;
    std::vector<double> keyTimes;  // empty: evenly spaced
    std::string calculationMode = "linear";
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }
    std::optional<CAAnimationValue> valueAt(double p, const std::optional<CAAnimationValue>& model) const override;
};

// Linear interpolation of two values of the same kind (b when they differ).
CAAnimationValue CAInterpolate(const CAAnimationValue& a, const CAAnimationValue& b, double t);
double CACurrentMediaTime();

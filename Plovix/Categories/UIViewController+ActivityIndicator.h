#pragma once
// UIViewController(ActivityIndicator): a dimming overlay with a spinning
// yellow wheel over a container (or the whole window), at most one per
// controller. The controller's link to its overlay is weak: the container
// owns the overlay, and a freed container leaves the controller without one.
#include <memory>
#include <optional>
#include <string_view>

#include "UIKit/UIImageView.h"
#include "UIKit/UIViewController.h"

inline constexpr std::string_view kNewPropertyKey = "pvActivityIndicator";

// The spinner: a 30 by 30 template image that turns endlessly.
class IndicatorView : public UIView {
public:
    static constexpr CGFloat kSize = 30;
    static constexpr long kImageTag = 1;
    static constexpr double kTurnDuration = 1.2;

    // initWithFrame: keeps the origin, forces 30 by 30, tints dark yellow.
    explicit IndicatorView(CGRect frame = CGRectZero);
    // initWithCoder: tints with the view's own tint colour (the nib's).
    void initWithCoder();
    void awakeFromNib() override { initWithCoder(); }

    void setIndicatorColor(const UIColor& color);
    void startAnimating();
    void stopAnimating();
    std::shared_ptr<UIImageView> imageView();

private:
    void setup();
    bool _didSetup = false;
};

class LoadingView : public UIView {
public:
    static constexpr double kFadeDuration = static_cast<double>(0.2f);
    static UIColor defaultDimmingColor() { return UIColor::colorWithWhite(0, static_cast<double>(0.7f)); }

    explicit LoadingView(CGRect frame = CGRectZero);
    static std::shared_ptr<LoadingView> viewWithFrame(CGRect frame);
    void awakeFromNib() override { setup(); }

    bool isInitialized() const { return _initialized; }
    const std::shared_ptr<IndicatorView>& activityIndicator() const { return _activityIndicator; }
    void setActivityIndicator(std::shared_ptr<IndicatorView> v) { _activityIndicator = std::move(v); }

    void showAnimated(bool animated);
    // Fades out, stops the spinner and leaves its superview.
    void hideAnimated(bool animated);

private:
    void setup();
    bool _initialized = false;
    std::shared_ptr<IndicatorView> _activityIndicator;
};

void showActivityIndicatorAnimated(UIViewController& controller, bool animated,
                                   const std::shared_ptr<UIView>& container);
void showActivityIndicatorAnimated(UIViewController& controller, bool animated, const UIColor& backgroundColor,
                                   const std::shared_ptr<UIView>& container);
// The window forms: dismiss the keyboard, then cover the application's window.
void showActivityIndicatorAnimated(UIViewController& controller, bool animated, const UIColor& backgroundColor);
void showActivityIndicatorAnimated(UIViewController& controller, bool animated);
void hideActivityIndicatorAnimated(UIViewController& controller, bool animated);
std::shared_ptr<LoadingView> pbActivityIndicator(const UIViewController& controller);
void setPbActivityIndicator(UIViewController& controller, const std::shared_ptr<LoadingView>& overlay);

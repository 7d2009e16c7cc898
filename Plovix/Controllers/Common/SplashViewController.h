#pragma once
// The splash screen: a logo animation of about 3.8 seconds that, once its view
// is loaded, removes itself and hands over to whoever waited for it. Nothing
// at launch creates one: showOnView shows nothing.
#include <functional>
#include <memory>

#include "UIKit/UIImageView.h"
#include "UIKit/UIViewController.h"

class SplashViewController : public UIViewController {
public:
    static constexpr double kFadeDuration = 1.0;
    static constexpr double kPause = 0.5;
    static constexpr double kTipDuration = 0.2;
    static constexpr double kTipAngle = -3.14 / 6;

    SplashViewController();

    // Shows nothing (the shell is visible at once).
    static void showOnView(const std::shared_ptr<UIView>& view);

    // What runs after the splash has left the screen: clearing the
    // application's splash flag, then the promotions and the targeting request
    // that waited for it. The launch installs it; nothing by default.
    using HandOver = std::function<void()>;
    static void setHandOver(HandOver handOver);

    void viewDidLoad() override;
    void raise();
    void animate();
    void remove();

    std::shared_ptr<UIView> containerView() const { return _containerView.lock(); }
    std::shared_ptr<UIImageView> topLogoImageView() const { return _topLogoImageView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UIView> _containerView;
    std::weak_ptr<UIImageView> _topLogoImageView;
};

#pragma once
// The navigation controller of every menu section and web page: a translucent
// dark bar over a blurred, darkened strip, thin white titles.
#include <memory>

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UINavigationController.h"

class UINavigationControllerExtended : public UINavigationController,
                                       public UINavigationControllerDelegate,
                                       public UIGestureRecognizerDelegate {
public:
    static constexpr CGFloat kBarBackdropHeight = 64;

    UINavigationControllerExtended() = default;
    explicit UINavigationControllerExtended(std::shared_ptr<UIViewController> root);

    void viewDidLoad() override;
    void setupAppearance();
    UIStatusBarStyle preferredStatusBarStyle() const override;
    void navigationControllerDidShowViewController(UINavigationController&, UIViewController&, bool) override {}

    // The darkened strip and the blur above it, under the bar.
    const std::shared_ptr<UIView>& barBackdropView() const { return _backdrop; }
    const std::shared_ptr<UIView>& barBlurView() const { return _blur; }

private:
    std::shared_ptr<UIView> _backdrop, _blur;
};

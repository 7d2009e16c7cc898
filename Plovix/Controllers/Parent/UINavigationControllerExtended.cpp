/*
 * Sets up the navigation controller used across the app. On load it becomes its own delegate and
 * styles the bar with no background image. It then puts a darkened strip and a blur view under the
 * bar, and on an iPad it turns off the swipe-back gesture. The status bar style comes from the top
 * screen.
 */
#include "Controllers/Parent/UINavigationControllerExtended.h"

#include "Categories/UIDevice+Additions.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UIImage.h"
#include "Views/BlurView.h"

UINavigationControllerExtended::UINavigationControllerExtended(std::shared_ptr<UIViewController> root)
    : UINavigationController(std::move(root)) {}

void UINavigationControllerExtended::viewDidLoad() {
    UINavigationController::viewDidLoad();
    // The delegate is passed as a weak pointer made from the controller's own shared pointer, so
    // the delegate link does not keep the controller alive.
    auto self = std::static_pointer_cast<UINavigationControllerExtended>(sharedController());
    setDelegate(std::weak_ptr<UINavigationControllerDelegate>(self));
    setupAppearance();
    // On an iPad, screens can be left only through the bar's back button.
    if (isIPad()) interactivePopGestureRecognizer()->setEnabled(false);
}

void UINavigationControllerExtended::setupAppearance() {
    auto& bar = navigationBar();
    NSAttributes title;
    title.foregroundColor = UIColor::whiteColor();
    title.font = AppearanceManager::helveticaNeueThinFontOfSize(24);
    bar->setTitleTextAttributes(title);
    bar->setTranslucent(true);
    bar->setBarTintColor(UIColor::colorWithHexString("2c2c2c"));
    bar->setTintColor(UIColor::whiteColor());
    bar->setShadowImage(UIImage::imageNamed("dummyImage"));
    // An image with no pixels: the bar draws no background of its own.
    bar->setBackgroundImage(std::make_shared<UIImage>(nullptr, 1, UIImageOrientationUp), UIBarMetricsDefault);

    // Both views share one fixed-height frame, 64 points, matching the status bar plus the bar.
    // Their flexible width makes them follow the bar through rotations.
    CGRect frame = CGRectMake(0, 0, bar->width(), kBarBackdropHeight);
    _backdrop = std::make_shared<UIView>(frame);
    _backdrop->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
    _backdrop->setAlpha(0.65);
    _backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // At index 1 the strip sits above the view's first subview and below the subviews after it.
    view()->insertSubviewAtIndex(_backdrop, 1);

    _blur = std::make_shared<VRXBlurView>(frame, 0);
    _blur->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The blur sits directly above the strip, so the bar shows blur over the 0.65-alpha dark
    // colour.
    view()->insertSubviewAboveSubview(_blur, _backdrop);
}

UIStatusBarStyle UINavigationControllerExtended::preferredStatusBarStyle() const {
    auto top = topViewController();
    // With an empty stack the base class's style is used.
    return top ? top->preferredStatusBarStyle() : UINavigationController::preferredStatusBarStyle();
}

/*
 * Shows the targeting question as an overlay. A code-built nib gives a dimmed root with a centred,
 * rounded container, and viewDidLoad embeds in it a styled navigation controller rooted at
 * AgesListViewController. OverlayPopup<AdvTargetingPopupVC> presents, tracks and hides the popup.
 * showOnViewController asks any popup already shown to hide before it shows a new one.
 */
#include "Controllers/Common/AdvTargetingControllers/AdvTargetingPopupVC.h"

#include "Categories/UIDevice+Additions.h"
#include "Controllers/Common/AdvTargetingControllers/AgesListViewController.h"
#include "Controllers/Parent/OverlayPopup.h"
#include "Foundation/Singleton.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

using TargetingPopup = OverlayPopup<AdvTargetingPopupVC>;

namespace {

// Registration happens once, however many popups are created.
OnceFlag gTargetingPopupNibsRegistered;

UINib::Contents buildTargetingPopup(bool pad) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
    root->setBackgroundColor(UIColor(0, 0, 0, 0.75));
    // The container is 300 by 400 on iPhone and 420 by 480 on iPad, centred: on a 768 by 1024 iPad
    // screen it sits at 174, 272.
    const CGFloat width = pad ? 420 : 300, height = pad ? 480 : 400;
    auto container =
        std::make_shared<UIView>(CGRectMake((root->width() - width) / 2, (root->height() - height) / 2, width, height));
    container->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    container->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    container->layer()->setCornerRadius(6);
    // Clipping keeps the embedded navigation view inside the rounded corners.
    container->setClipsToBounds(true);
    root->addSubview(container);
    UINib::Contents contents;
    contents.topLevelObjects = {root};
    contents.outlets = {{"view", root}, {"containerView", container}};
    return contents;
}

}  // namespace

AdvTargetingPopupVC::AdvTargetingPopupVC()
    : UIViewController(std::string(isIPad() ? "AdvTargetingPopupVC_iPad" : "AdvTargetingPopupVC_iPhone")) {
    registerNibs();
}

void AdvTargetingPopupVC::registerNibs() {
    gTargetingPopupNibsRegistered.call([] {
        UINib::registerNib("AdvTargetingPopupVC_iPhone",
                           [](const std::shared_ptr<UIResponder>&) { return buildTargetingPopup(false); });
        UINib::registerNib("AdvTargetingPopupVC_iPad",
                           [](const std::shared_ptr<UIResponder>&) { return buildTargetingPopup(true); });
    });
}

std::shared_ptr<AdvTargetingPopupVC> AdvTargetingPopupVC::showOnViewController(UIViewController& host) {
    // The earlier popup is asked to hide, with animation, before the new one is created and shown.
    if (isPresented()) hide();
    auto popup = std::make_shared<AdvTargetingPopupVC>();
    TargetingPopup::show(popup, host);
    popup->showPopup();
    return popup;
}

bool AdvTargetingPopupVC::isPresented() { return TargetingPopup::shown() != nullptr; }

std::shared_ptr<AdvTargetingPopupVC> AdvTargetingPopupVC::shownPopup() { return TargetingPopup::shown(); }

void AdvTargetingPopupVC::hide() {
    if (auto shown = TargetingPopup::shown()) shown->hidePopup(true);
}

void AdvTargetingPopupVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto ages = std::make_shared<AgesListViewController>();
    // The popup holds the stack strongly. The age list is its root, and choosing an age pushes the
    // gender list onto it.
    _navigation = std::make_shared<UINavigationController>(ages);
    auto bar = _navigation->navigationBar();
    NSAttributes title;
    title.foregroundColor = UIColor::whiteColor();
    title.font = AppearanceManager::helveticaNeueLightFontOfSize(16);
    bar->setTitleTextAttributes(title);
    bar->setTranslucent(false);
    bar->setBarTintColor(UIColor::colorWithHexString("282828"));
    bar->setTintColor(UIColor::whiteColor());
    bar->setShadowImage(UIImage::imageNamed("dummyImage"));
    bar->setBackgroundImage(std::make_shared<UIImage>(nullptr, 1, UIImageOrientationUp), UIBarMetricsDefault);
    // Standard containment order: add the child, put its view in place, then tell it that it has
    // moved to this parent.
    addChildViewController(_navigation);
    // Without the container outlet the stack is still a child, but its view is not shown.
    if (auto container = containerView()) {
        // Fills the container: 300 by 400 on iPhone.
        _navigation->view()->setFrame(CGRectMake(0, 0, container->width(), container->height()));
        container->addSubview(_navigation->view());
    }
    _navigation->didMoveToParentViewController(this);
}

void AdvTargetingPopupVC::showPopup() { TargetingPopup::fadeIn(*this, 0); }

void AdvTargetingPopupVC::hidePopup(bool animated) { TargetingPopup::hide(*this, animated, 0); }

// Any object under "containerView" is claimed; one that is not a view leaves the weak outlet
// empty.
bool AdvTargetingPopupVC::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "containerView") {
        _containerView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

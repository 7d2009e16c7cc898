/*
 * Builds and drives the ads popup. registerNibs registers a code-built view tree under two nib
 * names, the constructor picks the name for the device, and loading wires the weak outlets through
 * setOutlet. OverlayPopup<AdsPopupVC> presents and hides the popup and tracks the one that is
 * shown. show removes any earlier popup without animation, then adds a new one over
 * presentingScreen().
 */
#include "Controllers/Common/AdsPopup/AdsPopupVC.h"

#include "Categories/UIDevice+Additions.h"
#include "Constants/AppConstants.h"
#include "Controllers/Parent/OverlayPopup.h"
#include "Foundation/Singleton.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"
#include "Views/AdsView.h"

using AdsPopup = OverlayPopup<AdsPopupVC>;

namespace {

// Guards registerNibs so both nib builders are registered once, however many popups are made.
OnceFlag gAdsPopupNibsRegistered;

UINib::Contents buildAdsPopup(const std::shared_ptr<UIResponder>& owner, bool pad) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
    root->setBackgroundColor(UIColor(0, 0, 0, 0.8));
    // The banner size follows the device: 768 by 90 on iPad, 320 by 50 otherwise.
    const CGSize bannerSize = pad ? CGSizeMake(768, 90) : CGSizeMake(320, 50);
    const CGFloat panelWidth = pad ? 800 : 320, panelHeight = pad ? 320 : 240;
    // Centred on the screen: an iPhone panel of 320 by 240 on a 375 by 667 screen sits at 27.5,
    // 213.5. The flexible margins keep it centred as the root resizes.
    auto panel = std::make_shared<UIView>(
        CGRectMake((root->width() - panelWidth) / 2, (root->height() - panelHeight) / 2, panelWidth, panelHeight));
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    panel->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    panel->layer()->setCornerRadius(6);
    auto vignette = std::make_shared<UIImageView>(CGRectMake(0, 0, panelWidth, panelHeight));
    vignette->setImage(UIImage::imageNamed("dummyImage"));
    vignette->setAlpha(0.15);
    auto title = std::make_shared<UILabel>(CGRectMake(20, 20, panelWidth - 40, 40));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setTextColor(UIColor::whiteColor());
    title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(pad ? 32 : 24));
    auto hint = std::make_shared<UILabel>(CGRectMake(20, 66, panelWidth - 40, 44));
    hint->setTextAlignment(NSTextAlignmentCenter);
    hint->setNumberOfLines(2);
    hint->setTextColor(AppearanceManager::appYellowColor());
    hint->setFont(AppearanceManager::helveticaNeueLightFontOfSize(pad ? 18 : 15));
    hint->setText(std::string("Tap the ad below and use the app without ads for 24 hours"));
    // Centred horizontally in the panel: x is (320 - 320) / 2 = 0 on iPhone and (800 - 768) / 2 =
    // 16 on iPad.
    auto adsView = std::make_shared<AdsView>(
        CGRectMake((panelWidth - bannerSize.width) / 2, pad ? 140 : 120, bannerSize.width, bannerSize.height));
    auto cancel = UIButton::buttonWithType(UIButtonTypeCustom);
    // 120 wide, centred, and 10 points above the panel's bottom: y is 240 - 54 = 186 on iPhone.
    cancel->setFrame(CGRectMake((panelWidth - 120) / 2, panelHeight - 54, 120, 44));
    cancel->setTitle(std::string("CLOSE"), UIControlStateNormal);
    cancel->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    if (auto label = cancel->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", 17));
    panel->addSubview(vignette);
    panel->addSubview(title);
    panel->addSubview(hint);
    panel->addSubview(adsView);
    panel->addSubview(cancel);
    root->addSubview(panel);
    // Only an AdsPopupVC owner gets the close action. The weak capture keeps the button, which the
    // popup's views hold, from keeping the popup alive.
    if (auto popup = std::dynamic_pointer_cast<AdsPopupVC>(owner)) {
        std::weak_ptr<AdsPopupVC> weak = popup;
        cancel->addTarget(
            popup.get(),
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->cancelButtonClicked();
            },
            UIControlEventTouchUpInside);
    }
    UINib::Contents contents;
    contents.topLevelObjects = {root};
    // These keys must match the names in setOutlet; the root also serves as the controller's view.
    contents.outlets = {{"view", root},
                        {"titleLabel", title},
                        {"adsView", adsView},
                        {"vignetteImageView", vignette},
                        {"cancelButton", cancel}};
    return contents;
}

}  // namespace

AdsPopupVC::AdsPopupVC() : UIViewController(std::string(isIPad() ? "AdsPopupVC_iPad" : "AdsPopupVC_iPhone")) {
    registerNibs();
}

std::shared_ptr<AdsPopupVC> AdsPopupVC::show() {
    // Drops any earlier popup at once so at most one is tracked. With no presenting screen,
    // nothing is shown and null is returned.
    if (auto shown = AdsPopup::shown()) shown->hidePopup(false);
    auto drawer = presentingScreen();
    if (!drawer) return nullptr;
    auto popup = std::make_shared<AdsPopupVC>();
    AdsPopup::show(popup, *drawer);
    // Set after show so the nib's outlets can be connected first; if the outlet is still empty,
    // the title is left unset.
    if (auto label = popup->titleLabel()) label->setText(std::string(kAppTitle));
    popup->showPopup();
    return popup;
}

void AdsPopupVC::hide() {
    if (auto shown = AdsPopup::shown()) shown->hidePopup(true);
}

std::shared_ptr<AdsPopupVC> AdsPopupVC::shownPopup() { return AdsPopup::shown(); }

void AdsPopupVC::showPopup() { AdsPopup::fadeIn(*this, 0); }

void AdsPopupVC::hidePopup(bool animated) { AdsPopup::hide(*this, animated, 0); }

void AdsPopupVC::cancelButtonClicked() { hidePopup(true); }

// Claims each known name even when the object has another type, in which case the weak outlet
// stays empty; other names go to the base class.
bool AdsPopupVC::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "adsView") {
        _adsView = std::dynamic_pointer_cast<AdsView>(object);
        return true;
    }
    if (name == "vignetteImageView") {
        _vignetteImageView = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    if (name == "cancelButton") {
        _cancelButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

void AdsPopupVC::registerNibs() {
    gAdsPopupNibsRegistered.call([] {
        UINib::registerNib("AdsPopupVC_iPhone",
                           [](const std::shared_ptr<UIResponder>& owner) { return buildAdsPopup(owner, false); });
        UINib::registerNib("AdsPopupVC_iPad",
                           [](const std::shared_ptr<UIResponder>& owner) { return buildAdsPopup(owner, true); });
    });
}

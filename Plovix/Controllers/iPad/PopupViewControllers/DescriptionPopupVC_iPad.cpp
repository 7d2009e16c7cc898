/*
 * Shows a description as a dimmed full-screen overlay with a centred panel, through the shared
 * OverlayPopup helper, which tracks the one popup shown. showOnViewController removes any shown
 * popup without animation, builds a new one, attaches it to the host, fills its text view and
 * fades it in; the close button fades it out. The view is built in code by a nib builder
 * registered once, which also wires the close action.
 */
#include "Controllers/iPad/PopupViewControllers/DescriptionPopupVC_iPad.h"

#include "Controllers/Parent/OverlayPopup.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

using DescriptionPopup = OverlayPopup<DescriptionPopupVC_iPad>;

DescriptionPopupVC_iPad::DescriptionPopupVC_iPad() : UIViewController(std::string("DescriptionPopupVC_iPad")) {
    registerNib();
}

std::shared_ptr<DescriptionPopupVC_iPad> DescriptionPopupVC_iPad::showOnViewController(UIViewController& host,
                                                                                       const std::string& description) {
    // Dropping the old popup first keeps only one shown at a time.
    hide();
    auto popup = std::make_shared<DescriptionPopupVC_iPad>();
    DescriptionPopup::show(popup, host);
    // The text is set only when the textView outlet has been filled by this point; without it the
    // popup opens empty.
    if (auto text = popup->textView()) text->setText(description);
    popup->showPopup();
    return popup;
}

void DescriptionPopupVC_iPad::hide() {
    if (auto shown = DescriptionPopup::shown()) shown->hidePopup(false);
}

std::shared_ptr<DescriptionPopupVC_iPad> DescriptionPopupVC_iPad::shownPopup() { return DescriptionPopup::shown(); }

void DescriptionPopupVC_iPad::closeButtonClicked() { hidePopup(true); }

void DescriptionPopupVC_iPad::showPopup() { DescriptionPopup::fadeIn(*this, UIViewAnimationOptionCurveLinear); }

void DescriptionPopupVC_iPad::hidePopup(bool animated) {
    DescriptionPopup::hide(*this, animated, UIViewAnimationOptionCurveLinear);
}

bool DescriptionPopupVC_iPad::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "textView") {
        _textView = std::dynamic_pointer_cast<UITextView>(object);
        return true;
    }
    if (name == "closeButton") {
        _closeButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

void DescriptionPopupVC_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("DescriptionPopupVC_iPad", [](const std::shared_ptr<UIResponder>& owner) {
            const CGRect screen = UIScreen::mainScreen()->bounds();
            // The cover spans the main screen's bounds and dims what lies under it with 70 percent
            // black.
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
            root->setBackgroundColor(UIColor(0, 0, 0, 0.7));
            const CGFloat width = 560, height = 420;
            // Centred at 560 by 420: on a 768 by 1024 screen the panel sits at (104, 302), and its
            // flexible margins keep it centred when the cover resizes.
            auto panel = std::make_shared<UIView>(
                CGRectMake((root->width() - width) / 2, (root->height() - height) / 2, width, height));
            panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                       UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
            panel->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
            panel->layer()->setCornerRadius(6);
            auto close = UIButton::buttonWithType(UIButtonTypeCustom);
            // The button takes an 80 by 44 strip starting 90 points from the panel's right edge,
            // so 10 points of margin remain.
            close->setFrame(CGRectMake(width - 90, 0, 80, 44));
            close->setTitle(std::string("CLOSE"), UIControlStateNormal);
            close->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
            if (auto label = close->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", 17));
            // The text fills the panel below the close strip with 20-point margins, 520 by 356
            // here.
            auto text = std::make_shared<UITextView>(CGRectMake(20, 44, width - 40, height - 64));
            text->setBackgroundColor(UIColor::clearColor());
            text->setTextColor(UIColor::whiteColor());
            text->setFont(AppearanceManager::helveticaNeueLightFontOfSize(17));
            text->setEditable(false);
            panel->addSubview(text);
            panel->addSubview(close);
            root->addSubview(panel);
            if (auto popup = std::dynamic_pointer_cast<DescriptionPopupVC_iPad>(owner)) {
                // The handler holds the popup weakly and does nothing once it is gone; no action
                // is wired when the owner is not this class.
                std::weak_ptr<DescriptionPopupVC_iPad> weak = popup;
                close->addTarget(
                    popup.get(),
                    [weak](UIControl&) {
                        if (auto self = weak.lock()) self->closeButtonClicked();
                    },
                    UIControlEventTouchUpInside);
            }
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            contents.outlets = {{"view", root}, {"textView", text}, {"closeButton", close}};
            return contents;
        });
    });
}

/*
 * Shows catalogue-update progress as a spinning icon beside a percentage, built in code and
 * registered under the nib name SyncView. setOutlet connects the icon and the label. show fades
 * the view in or out and starts or stops the spin, updatedProgress writes the percent, and reset
 * stops the spin and writes 0 %.
 */
#include "Views/SyncView.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include <fmt/format.h>

#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/CAAnimation.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINib.h"

// Starts fully transparent; nothing shows until show(true, ...).
SyncView::SyncView(CGRect frame) : UIView(frame) { setAlpha(0); }

bool SyncView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "icon") {
        _icon = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    if (name == "progressLabel") {
        _progressLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}

// The spin starts or stops at once, even while the fade is still running.
void SyncView::show(bool show, bool animated) {
    CGFloat alpha = show ? 1 : 0;
    if (animated) {
        auto weak = std::weak_ptr<UIView>(sharedView());
        UIView::animateWithDuration(kFadeDuration, [weak, alpha] {
            if (auto self = weak.lock()) self->setAlpha(alpha);
        });
    } else {
        setAlpha(alpha);
    }
    if (show)
        startAnimating();
    else
        stopAnimating();
}

void SyncView::updatedProgress(CGFloat fraction) {
    // The fraction runs from 0 to 1: 0.437 shows as "44 %".
    if (auto label = progressLabel()) label->setText(fmt::format("{:.0f} %", fraction * 100));
}

void SyncView::reset() {
    stopAnimating();
    updatedProgress(0);
}

void SyncView::startAnimating() {
    auto view = icon();
    if (!view) return;
    auto& layer = view->layer();
    // Returns if a spin is already installed, so repeated show calls do not stack animations.
    if (layer->animationForKey(std::string(kTransformAnimationKey))) return;
    auto spin = CAKeyframeAnimation::animationWithKeyPath(std::string(kTransformAnimationKey));
    // One full turn, from 0 to 2π radians, every kTurnDuration seconds, repeated without end.
    spin->values = {0.0, static_cast<double>(static_cast<float>(2 * std::numbers::pi))};
    spin->duration = kTurnDuration;
    spin->repeatCount = HUGE_VALF;
    // Kept after completion, so only stopAnimating removes it.
    spin->removedOnCompletion = false;
    spin->fillMode = kCAFillModeForwards;
    layer->addAnimation(spin, std::string(kTransformAnimationKey));
}

void SyncView::stopAnimating() {
    if (auto view = icon()) view->layer()->removeAnimationForKey(std::string(kTransformAnimationKey));
}

void SyncView::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("SyncView", [](const std::shared_ptr<UIResponder>&) {
            // A 90x30 view holding a 20-point icon at x 8 and the label from x 34 to the right
            // edge.
            auto view = std::make_shared<SyncView>(CGRectMake(0, 0, 90, 30));
            view->setBackgroundColor(UIColor::clearColor());
            auto icon = std::make_shared<UIImageView>(CGRectMake(8, 5, 20, 20));
            icon->setImage(UIImage::imageNamed("syncIcon"));
            icon->setTintColor(AppearanceManager::appYellowColor());
            auto label = std::make_shared<UILabel>(CGRectMake(34, 5, 56, 20));
            label->setFont(AppearanceManager::helveticaNeueLightFontOfSize(14));
            label->setTextColor(AppearanceManager::appYellowColor());
            label->setBackgroundColor(UIColor::clearColor());
            label->setText("0 %");
            view->addSubview(icon);
            view->addSubview(label);
            view->setOutlet("icon", icon);
            view->setOutlet("progressLabel", label);
            return UINib::Contents{{view}, {}};
        });
    });
}

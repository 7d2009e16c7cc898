/*
 * Builds a custom-type button with a badge label over it. The constructor configures the label and
 * hides it through updateBadgeValue(0). buttonWithTarget adds the sidebar image and the
 * touch-up-inside target. Later calls to updateBadgeValue show or hide the count.
 */
#include "Views/MenuBadgeButton.h"

#include <fmt/format.h>

#include "Managers/AppearanceManager.h"
#include "UIKit/UIImage.h"

MenuBadgeButton::MenuBadgeButton(CGRect frame) : UIButton(frame, UIButtonTypeCustom) { commonConfig(); }

void MenuBadgeButton::commonConfig() {
    setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    _badgeLabel = std::make_shared<UILabel>(CGRectMake(23, 0, 28, 14));
    _badgeLabel->setBackgroundColor(UIColor::clearColor());
    _badgeLabel->setFont(AppearanceManager::helveticaNeueLightFontOfSize(12));
    _badgeLabel->setTextColor(AppearanceManager::appYellowColor());
    // This uses the height at construction time. A button made with the default empty frame passes
    // -7, and the 30 x 44 button from buttonWithTarget passes (44 - 14) / 2 = 15.
    _badgeLabel->setBottom((height() - 14) / 2);
    addSubview(_badgeLabel);
    updateBadgeValue(0);
}

std::shared_ptr<MenuBadgeButton> MenuBadgeButton::buttonWithTarget(const void* target, UIControl::Action action) {
    auto button = std::make_shared<MenuBadgeButton>(CGRectMake(0, 0, 30, 44));
    button->setBackgroundColor(UIColor::clearColor());
    button->setImage(UIImage::imageNamed("sidebarIcon"), UIControlStateNormal);
    button->addTarget(target, std::move(action), UIControlEventTouchUpInside);
    return button;
}

void MenuBadgeButton::updateBadgeValue(long value) {
    if (value > 0) {
        _badgeLabel->setHidden(false);
        _badgeLabel->setText(fmt::format("{}", value));
    } else {
        _badgeLabel->setHidden(true);
        _badgeLabel->setText("0");
    }
}

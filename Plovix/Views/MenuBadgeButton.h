#pragma once
// The menu button of the screens reached from the side menu: the sidebar icon
// with a yellow count over its upper right corner.
#include <memory>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

class MenuBadgeButton : public UIButton {
public:
    explicit MenuBadgeButton(CGRect frame = CGRectZero);

    // A 30 x 44 button with the "sidebarIcon" image, sending the action on touch-up-inside.
    static std::shared_ptr<MenuBadgeButton> buttonWithTarget(const void* target, UIControl::Action action);
    template <typename T, typename M>
    static std::shared_ptr<MenuBadgeButton> buttonWithTarget(const std::shared_ptr<T>& target, M method) {
        return buttonWithTarget(target.get(), UIAction<UIControl>(target, method));
    }

    // Above 0 shows the value; 0 or less hides the label (text "0").
    void updateBadgeValue(long value);

    const std::shared_ptr<UILabel>& badgeLabel() const { return _badgeLabel; }

private:
    void commonConfig();
    std::shared_ptr<UILabel> _badgeLabel;
};

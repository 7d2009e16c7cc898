#pragma once
// UIControl(NibActions)
#include <memory>

#include "UIKit/UIControl.h"

// A nib's binding of a control's event to an action of the screen that owns
// the nib; the control holds the screen weakly.
template <typename Screen>
void bindAction(UIControl& control, unsigned events, const std::shared_ptr<UIResponder>& owner,
                void (Screen::*method)()) {
    std::weak_ptr<Screen> weak = std::dynamic_pointer_cast<Screen>(owner);
    control.addTarget(
        owner.get(),
        [weak, method](UIControl&) {
            if (auto screen = weak.lock()) ((*screen).*method)();
        },
        events);
}

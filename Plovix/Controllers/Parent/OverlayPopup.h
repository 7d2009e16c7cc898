#pragma once
// The overlay popups' one shown instance: a class-wide strong reference per
// popup class, its only owner, cleared by a test restart. Showing puts the
// popup's view over the host's view at the host's size; a new show first
// removes the popup shown, at once. Fades in and out take 0.3 seconds.
#include <memory>
#include <mutex>

#include "Foundation/Singleton.h"
#include "UIKit/UIViewController.h"

namespace detail {
template <typename T>
std::shared_ptr<T>& overlayPopupSlot() {
    static std::shared_ptr<T> slot;
    static const GlobalStateReset reset(ResetStage::State, [] {
        auto old = std::move(slot);
        slot = nullptr;
        if (old && old->isViewLoaded()) old->viewIfLoaded()->removeFromSuperview();
    });
    return slot;
}
}  // namespace detail

template <typename T>
class OverlayPopup {
public:
    static constexpr double kFadeDuration = 0.3;

    static std::shared_ptr<T> shown() { return detail::overlayPopupSlot<T>(); }

    // Makes popup the shown one, its view over host's view at the host's size.
    static void show(const std::shared_ptr<T>& popup, UIViewController& host) {
        if (shown()) hide(*shown(), false, 0);
        detail::overlayPopupSlot<T>() = popup;
        auto view = popup->view();
        auto hostView = host.view();
        hostView->addSubview(view);
        const CGRect b = hostView->bounds();
        view->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }

    // Alpha 0, then 1 over the fade.
    static void fadeIn(T& popup, unsigned options) {
        auto view = popup.view();
        view->setAlpha(0);
        UIView::animateWithDuration(
            kFadeDuration, 0, options, [view] { view->setAlpha(1); }, nullptr);
    }

    // Fades the popup out (or at once) and removes it; the class-wide
    // reference is cleared only while it still holds this popup.
    static void hide(T& popup, bool animated, unsigned options) {
        auto self = std::static_pointer_cast<T>(popup.sharedController());
        auto view = popup.viewIfLoaded();
        auto finish = [self, view] {
            if (view) view->removeFromSuperview();
            if (detail::overlayPopupSlot<T>() == self) detail::overlayPopupSlot<T>() = nullptr;
        };
        if (!animated || !view) {
            if (view) view->setAlpha(0);
            finish();
            return;
        }
        UIView::animateWithDuration(
            kFadeDuration, 0, options, [view] { view->setAlpha(0); }, [finish](bool) { finish(); });
    }
};

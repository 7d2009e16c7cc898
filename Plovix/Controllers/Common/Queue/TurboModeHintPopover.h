#pragma once
// The hint about turbo mode laid over the whole window the first time the
// download queue is shown after an install. At most one exists: the class
// keeps the one shown and is its only owner.
#include <memory>

#include "UIKit/UIViewController.h"

class TurboModeHintPopover : public UIViewController {
public:
    TurboModeHintPopover();
    static void registerNibs();

    // Hides the one shown (at once), then lays a new one over the drawer's view.
    static std::shared_ptr<TurboModeHintPopover> show();
    static std::shared_ptr<TurboModeHintPopover> shownPopover();

    // The panel fades in over 0.5 s and rises 30 points over 0.2 s.
    void showPopup();
    // Animated: fades out over 0.1 s, then goes.
    void hidePopup(bool animated);
    void hideActionCalled() { hidePopup(true); }

    std::shared_ptr<UIView> hintView() const { return _hintView.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    void remove();

    std::weak_ptr<UIView> _hintView;
};

#pragma once
// The targeting question: an overlay over the shell with a small navigation
// stack, the age list and then the gender list. It has no way out but
// answering. One at a time.
#include <memory>

#include "UIKit/UIViewController.h"

class AdvTargetingPopupVC : public UIViewController {
public:
    AdvTargetingPopupVC();

    // Shows a new popup over the host (one shown before goes first).
    static std::shared_ptr<AdvTargetingPopupVC> showOnViewController(UIViewController& host);
    static bool isPresented();
    static std::shared_ptr<AdvTargetingPopupVC> shownPopup();
    // Fades the shown popup out; nothing when none is shown.
    static void hide();

    void viewDidLoad() override;
    void showPopup();
    void hidePopup(bool animated);

    std::shared_ptr<UIView> containerView() const { return _containerView.lock(); }
    // The question stack.
    std::shared_ptr<UINavigationController> questionNavigationController() const { return _navigation; }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNibs();

private:
    std::weak_ptr<UIView> _containerView;
    std::shared_ptr<UINavigationController> _navigation;
};

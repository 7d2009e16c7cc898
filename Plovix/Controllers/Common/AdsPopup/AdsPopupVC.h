#pragma once
// The click-for-no-ads promotion: a popup over the whole shell with the
// product title and a banner of the current network; a click on the banner
// removes ads for 24 hours. One at a time.
#include <memory>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

class AdsView;

class AdsPopupVC : public UIViewController {
public:
    AdsPopupVC();

    // Shows a new popup over the drawer (one shown before goes at once).
    static std::shared_ptr<AdsPopupVC> show();
    // Fades the shown popup out; nothing when none is shown.
    static void hide();
    static std::shared_ptr<AdsPopupVC> shownPopup();

    void showPopup();
    void hidePopup(bool animated);
    void cancelButtonClicked();

    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<AdsView> adsView() const { return _adsView.lock(); }
    std::shared_ptr<UIImageView> vignetteImageView() const { return _vignetteImageView.lock(); }
    std::shared_ptr<UIButton> cancelButton() const { return _cancelButton.lock(); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNibs();

private:
    std::weak_ptr<UILabel> _titleLabel;
    std::weak_ptr<AdsView> _adsView;
    std::weak_ptr<UIImageView> _vignetteImageView;
    std::weak_ptr<UIButton> _cancelButton;
};

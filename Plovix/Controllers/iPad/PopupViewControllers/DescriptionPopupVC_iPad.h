#pragma once
// The iPad overlay that shows a title's whole description over a screen's
// view. One at a time; it fades in and out over 0.3 seconds.
#include <memory>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

class DescriptionPopupVC_iPad : public UIViewController {
public:
    DescriptionPopupVC_iPad();

    static std::shared_ptr<DescriptionPopupVC_iPad> showOnViewController(UIViewController& host,
                                                                         const std::string& description);
    // Removes the shown popup at once; nothing when none is shown.
    static void hide();
    // The popup shown now, or nothing.
    static std::shared_ptr<DescriptionPopupVC_iPad> shownPopup();

    void closeButtonClicked();
    void showPopup();
    void hidePopup(bool animated);

    std::shared_ptr<UITextView> textView() const { return _textView.lock(); }
    std::shared_ptr<UIButton> closeButton() const { return _closeButton.lock(); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNib();

private:
    std::weak_ptr<UITextView> _textView;
    std::weak_ptr<UIButton> _closeButton;
};

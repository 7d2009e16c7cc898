#pragma once
// The screen the social and mail composers share: a bar with "Cancel" on the
// left, the service's title in the middle and the action ("Post", "Send") on
// the right, above the message's own fields. Presented modally; the
// composers decide what the two buttons do.
#include <memory>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

class ComposeViewController : public UIViewController {
public:
    static constexpr CGFloat kBarHeight = 64;

    ComposeViewController(std::string title, std::string actionTitle);

    void loadView() override;
    // The message's fields go in here, below the bar.
    virtual void buildContent(UIView& content) = 0;

    // As a person's tap on the bar's buttons.
    virtual void cancelButtonTapped() = 0;
    virtual void actionButtonTapped() = 0;

    // Both bar buttons off while the message is on its way out: its result follows the hand-off.
    void setBarButtonsEnabled(bool enabled);

    const std::shared_ptr<UIButton>& cancelButton() const { return _cancel; }
    const std::shared_ptr<UIButton>& actionButton() const { return _action; }
    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }

private:
    std::string _title, _actionTitle;
    std::shared_ptr<UIButton> _cancel, _action;
    std::shared_ptr<UILabel> _titleLabel;
};

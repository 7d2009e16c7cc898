#pragma once
// The side menu's header while server alerts are unseen: "Important
// message(s)" with the count; a tap asks the delegate to show the first one.
#include <memory>

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class NotificationsViewDelegate {
public:
    virtual ~NotificationsViewDelegate() = default;
    virtual void attemptToViewNotification() = 0;
};

class NotificationsHeaderView : public UIView {
public:
    static constexpr CGFloat kHeight = 44;

    explicit NotificationsHeaderView(CGRect frame = CGRectZero);

    void updateNotificationsCounter(long count);
    void buttonClicked();

    std::shared_ptr<NotificationsViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<NotificationsViewDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<UILabel> messageLabel() const { return _messageLabel.lock(); }
    std::shared_ptr<UILabel> counterLabel() const { return _counterLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

    // Registers the nib "NotificationsHeaderView" (once).
    static void registerNib();

private:
    std::weak_ptr<NotificationsViewDelegate> _delegate;
    std::weak_ptr<UILabel> _messageLabel, _counterLabel;
};

/*
 * Implements the notifications header. registerNib builds it in code once, with message and
 * counter labels linked as weak outlets. A tap recognizer calls buttonClicked, which forwards to
 * the delegate. updateNotificationsCounter sets both texts for the current count.
 */
#include "Views/NotificationsHeaderView.h"

#include <mutex>

#include <fmt/format.h>

#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UINib.h"
#include "UIKit/UITapGestureRecognizer.h"

NotificationsHeaderView::NotificationsHeaderView(CGRect frame) : UIView(frame) {}

// Known names are claimed even if the cast fails, which leaves the outlet empty. Any other name
// goes to UIView.
bool NotificationsHeaderView::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "messageLabel") {
        _messageLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "counterLabel") {
        _counterLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    return UIView::setOutlet(name, object);
}

void NotificationsHeaderView::updateNotificationsCounter(long count) {
    auto message = messageLabel();
    auto counter = counterLabel();
    // A count of 3 gives "Important messages" and "3". A count of 1, 0 or less gives the singular
    // text and an empty counter. Each label is checked because the weak outlets may have expired.
    if (count > 1) {
        if (message) message->setText("Important messages");
        if (counter) counter->setText(fmt::format("{}", count));
    } else {
        if (message) message->setText("Important message");
        if (counter) counter->setText("");
    }
}

void NotificationsHeaderView::buttonClicked() {
    // Does nothing when the delegate has been released.
    if (auto d = delegate()) d->attemptToViewNotification();
}

void NotificationsHeaderView::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("NotificationsHeaderView", [](const std::shared_ptr<UIResponder>&) {
            auto view = std::make_shared<NotificationsHeaderView>(CGRectMake(0, 0, 280, kHeight));
            view->setBackgroundColor(AppearanceManager::appDarkYellowColor());
            auto message = std::make_shared<UILabel>(CGRectMake(15, 0, 200, kHeight));
            message->setFont(AppearanceManager::helveticaNeueLightFontOfSize(16));
            message->setTextColor(UIColor::colorWithHexString("1D1D1D"));
            message->setBackgroundColor(UIColor::clearColor());
            // The counter ends at x 265, 15 points from the 280-wide header's right edge, which
            // matches the message's left inset.
            auto counter = std::make_shared<UILabel>(CGRectMake(220, 0, 45, kHeight));
            counter->setFont(AppearanceManager::helveticaNeueBoldFontOfSize(16));
            counter->setTextColor(UIColor::colorWithHexString("1D1D1D"));
            counter->setTextAlignment(NSTextAlignmentRight);
            counter->setBackgroundColor(UIColor::clearColor());
            view->addSubview(message);
            view->addSubview(counter);
            view->setOutlet("messageLabel", message);
            view->setOutlet("counterLabel", counter);
            // The recognizer belongs to the view, so it captures a weak pointer; a strong capture
            // would let the view keep itself alive. Only the ended state triggers the click.
            std::weak_ptr<NotificationsHeaderView> weak = view;
            view->addGestureRecognizer(
                std::make_shared<UITapGestureRecognizer>(view.get(), [weak](UIGestureRecognizer& g) {
                    auto self = weak.lock();
                    if (self && g.state() == UIGestureRecognizerStateEnded) self->buttonClicked();
                }));
            return UINib::Contents{{view}, {}};
        });
    });
}

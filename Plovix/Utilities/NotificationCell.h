#pragma once
// One toast row of the toast overlay's upside-down table and its bar.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

// The visible bar of one toast: a dark-yellow rounded background and a label.
class NotificationCellFadeView : public UIView {
public:
    static constexpr long kBackgroundTag = 23;

    explicit NotificationCellFadeView(CGRect frame);

    const std::optional<std::string>& notification() const { return _notification; }
    void setNotification(std::optional<std::string> text) { _notification = std::move(text); }
    const std::shared_ptr<UILabel>& notificationLabel() const { return _notificationLabel; }
    void setNotificationLabel(std::shared_ptr<UILabel> label) { _notificationLabel = std::move(label); }

private:
    std::optional<std::string> _notification;
    std::shared_ptr<UILabel> _notificationLabel;
};

class NotificationCell : public UITableViewCell {
public:
    static constexpr CGFloat kCellHeight = 35;
    static constexpr double kFadeInDuration = static_cast<double>(0.3f);
    static constexpr double kHoldDuration = 0.7;
    static constexpr double kFadeOutDuration = 3.0;

    NotificationCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    static CGFloat cellHeight() { return kCellHeight; }
    static const std::string& reuseIdentifier();

    const std::string& notification() const { return _notification; }
    // Shows the text and restarts the fade from alpha 0.
    void setNotification(std::string text);

    // Turned upside down, a row takes the frame the table gives it through
    // its bounds and centre.
    void setFrame(CGRect frame) override;

    const std::shared_ptr<NotificationCellFadeView>& fadeView() const { return _fadeView; }
    void setFadeView(std::shared_ptr<NotificationCellFadeView> v) { _fadeView = std::move(v); }

private:
    std::string _notification;
    std::shared_ptr<NotificationCellFadeView> _fadeView;
    // Bumped at each configuration, so that the fade-in of an earlier text
    // never starts a fade-out on the current one.
    unsigned long _fadeGeneration = 0;
};

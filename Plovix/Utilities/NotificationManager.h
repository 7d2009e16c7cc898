#pragma once
// +addNotification: shows a toast on the one toast overlay of the run.
#include <memory>
#include <string>

class NotificationView;

class NotificationManager {
public:
    // Nothing happens until the launch has registered the overlay.
    static void addNotification(const std::string& text);

    // The launch registers the overlay it created and keeps; held weakly.
    static void setNotificationView(std::weak_ptr<NotificationView> view);
    static std::shared_ptr<NotificationView> notificationView();
};

#pragma once
// +addNotification: shows a toast on the one toast overlay of the run.
#include <functional>
#include <memory>
#include <string>

class NotificationView;

class NotificationManager {
public:
    // Nothing happens until the launch has created the overlay.
    static void addNotification(const std::string& text);

    // The overlay, asked anew at every use: the application delegate's, which
    // it creates at launch and keeps. nullptr: none.
    using ViewProvider = std::function<std::shared_ptr<NotificationView>()>;
    static void setNotificationViewProvider(ViewProvider provider);
    // A given overlay instead, held weakly.
    static void setNotificationView(std::weak_ptr<NotificationView> view);
    static std::shared_ptr<NotificationView> notificationView();
};

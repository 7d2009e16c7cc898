#include "NotificationManager.h"

#include "Foundation/Singleton.h"
#include "NotificationView.h"

namespace {
std::weak_ptr<NotificationView> gView;
// Forgotten at a restart, like every other object of the run.
const GlobalStateReset kNotificationViewReset(ResetStage::State, [] { gView.reset(); });

std::weak_ptr<NotificationView>& slot() { return gView; }
}  // namespace

void NotificationManager::setNotificationView(std::weak_ptr<NotificationView> view) { slot() = std::move(view); }

std::shared_ptr<NotificationView> NotificationManager::notificationView() { return slot().lock(); }

void NotificationManager::addNotification(const std::string& text) {
    if (auto view = notificationView()) view->addNotification(text);
}

/*
 * Keeps one process-wide provider that yields the toast overlay on demand. addNotification asks it
 * on every call and drops the text when it yields nothing. setNotificationView wraps a weak
 * pointer in such a provider, so an overlay that has been destroyed yields nullptr.
 */
#include "NotificationManager.h"

#include "Foundation/Singleton.h"
#include "NotificationView.h"

namespace {
NotificationManager::ViewProvider gProvider;
// Forgotten at a restart, like every other object of the run.
const GlobalStateReset kNotificationViewReset(ResetStage::State, [] { gProvider = nullptr; });
}  // namespace

void NotificationManager::setNotificationViewProvider(ViewProvider provider) { gProvider = std::move(provider); }

void NotificationManager::setNotificationView(std::weak_ptr<NotificationView> view) {
    setNotificationViewProvider([view = std::move(view)] { return view.lock(); });
}

// An unset provider also yields nullptr.
std::shared_ptr<NotificationView> NotificationManager::notificationView() { return gProvider ? gProvider() : nullptr; }

void NotificationManager::addNotification(const std::string& text) {
    if (auto view = notificationView()) view->addNotification(text);
}

#pragma once
// The known server alerts with a seen flag each, merged with every new copy of
// the server's list and kept in the user defaults.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/NotificationModel.h"

inline constexpr std::string_view kNotificationsStorageKey = "kNotificationsStorageKey";

class NotificationsManager : public std::enable_shared_from_this<NotificationsManager> {
public:
    using List = std::vector<std::shared_ptr<NotificationModel>>;

    // The block has fired once with YES before this returns.
    static std::shared_ptr<NotificationsManager> managerWithChangesBlock(std::function<void(bool)> block);

    void initialize();
    // Synchronous; undecodable or missing data restores an empty list.
    void restoreNotifications(const std::function<void(List)>& block);
    // Archives the list as it is now (main thread); the write itself runs on
    // the archive queue, after every write asked for before it.
    void saveNotifications(const List& notifications);
    void syncNotifications();
    // The merge of the server's list; see the .cpp.
    void analizeNotifications(const nlohmann::json& notifications);

    long notificationsCount() const;
    std::shared_ptr<NotificationModel> firstAvailableNotification() const;
    // Marks at once; the block runs on the main queue once the archive is written.
    void markNotificationAsSeen(const std::shared_ptr<NotificationModel>& notification,
                                std::function<void()> completionBlock);

    const List& notifications() const { return _notifications; }
    void setNotifications(List list) { _notifications = std::move(list); }
    const std::function<void(bool)>& didChageStateBlock() const { return _didChageStateBlock; }
    void setDidChageStateBlock(std::function<void(bool)> block) { _didChageStateBlock = std::move(block); }

    // Waits until every archive write asked for so far is done (tests).
    static void waitForPendingWrites();

private:
    static void writeArchive(nlohmann::json snapshot, std::function<void()> then);

    List _notifications;
    std::function<void(bool)> _didChageStateBlock;
};

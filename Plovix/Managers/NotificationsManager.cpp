#include "Managers/NotificationsManager.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>

#include "Foundation/Dispatch.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/DataSynchronizer.h"

namespace {

// One queue for every archive write, so writes land in the order asked.
std::atomic<bool> gArchiveQueueMade{false};

const dispatch_queue_t& archiveQueue() {
    static const dispatch_queue_t queue = dispatch_queue_create("NotificationsManager.archive");
    gArchiveQueueMade = true;
    return queue;
}

// A restart finds every write asked for on disk.
const GlobalStateReset kArchiveWritesReset(ResetStage::Threads, [] {
    if (gArchiveQueueMade) NotificationsManager::waitForPendingWrites();
});

nlohmann::json snapshotOf(const NotificationsManager::List& list) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& model : list) {
        if (model) entries.push_back(model->encodeWithCoder());
    }
    return entries;
}

// Where each alert of a merged list comes from: a known alert (its index in
// the list the merge started from) or a new element of the server's list.
struct MergeSlot {
    std::optional<std::size_t> known;
    nlohmann::json info;
};

// Linear in both lists: ids are looked up by hash.
std::vector<MergeSlot> planMerge(const std::vector<std::optional<std::int64_t>>& knownIds,
                                 const nlohmann::json& server) {
    std::vector<MergeSlot> plan;
    if (!server.is_array() || server.empty()) return plan;
    const std::unordered_set<std::optional<std::int64_t>> known(knownIds.begin(), knownIds.end());
    std::unordered_set<std::optional<std::int64_t>> newIds;
    std::vector<MergeSlot> appended;
    for (const auto& element : server) {
        auto model = NotificationModel::modelWithInfo(element);
        if (!model) continue;
        const auto id = model->remoteId();
        // Of two elements with one id only the first counts.
        if (newIds.insert(id).second && !known.contains(id)) appended.push_back({std::nullopt, element});
    }
    for (std::size_t i = 0; i < knownIds.size(); ++i) {
        if (newIds.contains(knownIds[i])) plan.push_back({i, nullptr});
    }
    for (auto& slot : appended) plan.push_back(std::move(slot));
    return plan;
}

}  // namespace

std::shared_ptr<NotificationsManager> NotificationsManager::managerWithChangesBlock(std::function<void(bool)> block) {
    auto manager = std::make_shared<NotificationsManager>();
    manager->setDidChageStateBlock(std::move(block));
    manager->initialize();
    return manager;
}

void NotificationsManager::initialize() {
    restoreNotifications([this](List list) {
        _notifications = std::move(list);
        if (_didChageStateBlock) _didChageStateBlock(true);
    });
}

void NotificationsManager::restoreNotifications(const std::function<void(List)>& block) {
    List list;
    const auto data = NSUserDefaults::standardUserDefaults().dataForKey(kNotificationsStorageKey);
    if (data && !data->empty()) {
        if (auto root = NSKeyedUnarchiver::unarchiveObjectWithData(*data); root && root->is_array()) {
            for (const auto& entry : *root) {
                if (auto model = NotificationModel::initWithCoder(entry)) list.push_back(std::move(model));
            }
        }
    }
    if (block) block(std::move(list));
}

void NotificationsManager::writeArchive(nlohmann::json snapshot, std::function<void()> then) {
    archiveQueue()->async([snapshot = std::move(snapshot), then = std::move(then)] {
        // Storing flushes the file: a large list is written once, not twice.
        NSUserDefaults::standardUserDefaults().setData(NSKeyedArchiver::archivedDataWithRootObject(snapshot),
                                                       kNotificationsStorageKey);
        if (then) then();
    });
}

void NotificationsManager::saveNotifications(const List& notifications) {
    writeArchive(snapshotOf(notifications), nullptr);
}

void NotificationsManager::waitForPendingWrites() {
    archiveQueue()->sync([] {});
}

void NotificationsManager::syncNotifications() {
    DataSynchronizer::shared()->getNotificationsWithResultBlock(
        [weak = weak_from_this()](std::optional<nlohmann::json> value, std::optional<NSError> error) {
            auto self = weak.lock();
            if (!self || error || !value || !value->is_array()) return;
            self->analizeNotifications(*value);
        });
}

void NotificationsManager::analizeNotifications(const nlohmann::json& notifications) {
    // The merge works on plain values off the main thread; the models
    // themselves are only touched here and in the main-queue step below.
    List copy = _notifications;
    std::vector<std::optional<std::int64_t>> knownIds;
    knownIds.reserve(copy.size());
    for (const auto& model : copy) knownIds.push_back(model->remoteId());

    dispatch_async(dispatch_get_global_queue(), [weak = weak_from_this(), copy = std::move(copy),
                                                 knownIds = std::move(knownIds), server = notifications]() mutable {
        auto plan = planMerge(knownIds, server);
        dispatch_async(dispatch_get_main_queue(), [weak, copy = std::move(copy), plan = std::move(plan)] {
            auto self = weak.lock();
            if (!self) return;
            List merged;
            merged.reserve(plan.size());
            for (const auto& slot : plan) {
                // A known alert keeps its object, so a mark made meanwhile survives.
                merged.push_back(slot.known ? copy[*slot.known] : NotificationModel::modelWithInfo(slot.info));
            }
            self->_notifications = std::move(merged);
            self->saveNotifications(self->_notifications);
            if (self->_didChageStateBlock) self->_didChageStateBlock(true);
        });
    });
}

long NotificationsManager::notificationsCount() const {
    return static_cast<long>(
        std::count_if(_notifications.begin(), _notifications.end(), [](const auto& m) { return m && !m->seen(); }));
}

std::shared_ptr<NotificationModel> NotificationsManager::firstAvailableNotification() const {
    std::shared_ptr<NotificationModel> first;
    for (const auto& model : _notifications) {
        if (!model || model->seen()) continue;
        // Ascending by remoteId, a missing id first; ties keep list order.
        if (!first || model->remoteId() < first->remoteId()) first = model;
    }
    return first;
}

void NotificationsManager::markNotificationAsSeen(const std::shared_ptr<NotificationModel>& notification,
                                                  std::function<void()> completionBlock) {
    if (notification) notification->setSeen(true);
    writeArchive(snapshotOf(_notifications), [completionBlock = std::move(completionBlock)] {
        if (completionBlock) dispatch_async(dispatch_get_main_queue(), completionBlock);
    });
}

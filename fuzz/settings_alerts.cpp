// The settings document and the alerts merge: any document is refused or
// stored, what is stored reads back after a restart, and a merged alerts list
// is the one restored from its archive.
#include "Foundation/JSON.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "FuzzSupport.h"
#include "Managers/NotificationsManager.h"
#include "Managers/SettingsManager.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

// Lists each model's remote id in the manager's order, keeping empty ids, so two managers compare
// both by order and by which models lack an id.
std::vector<std::optional<std::int64_t>> ids(const NotificationsManager& manager) {
    std::vector<std::optional<std::int64_t>> out;
    for (const auto& model : manager.notifications()) out.push_back(model->remoteId());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = JSONValueFromText(fuzz::text(data, size));
    if (!document) return 0;

    bool stored = false;
    // The checks below run only if the completion has reported success by the time this call
    // returns; otherwise stored stays false and they are skipped.
    SettingsManager::shared()->saveAndApplySettings(*document, [&](bool ok) { stored = ok; });
    if (stored) {
        // What must read back after the restart is the document with its nulls removed.
        const auto expected = SettingsManager::removingNulls(*document);
        // Clearing the singletons and the standard defaults stands for a restart, so the next
        // shared() must find the document in storage.
        resetAllSingletons();
        NSUserDefaults::resetStandardUserDefaults();
        fuzz::check(SettingsManager::settingsRecived(), "a stored document is not found after a restart");
        fuzz::check(JSONStringFromValue(SettingsManager::shared()->settings()) == JSONStringFromValue(expected),
                    "a stored document reads back changed");
        fuzz::check(SettingsManager::shared()->settingsServerURL().has_value(), "a stored root is not usable");
    }
    // Dismiss any update prompt the document raised.
    const auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
    for (const auto& alert : alerts) alert->dismissWithClickedButtonIndex(0, false);

    // Only an array document is merged as alerts.
    if (document->is_array()) {
        int changes = 0;
        auto manager = NotificationsManager::managerWithChangesBlock([&](bool) { ++changes; });
        // The count is taken after the manager is made, so only a change reported by the merge
        // ends the wait below.
        const int before = changes;
        manager->analizeNotifications(*document);
        fuzz::runUntil([&] { return changes > before; });
        // Writes still pending are finished first, so the restored manager reads the merged list
        // from storage.
        NotificationsManager::waitForPendingWrites();
        auto restored = NotificationsManager::managerWithChangesBlock(nullptr);
        fuzz::check(ids(*restored) == ids(*manager), "the stored alerts differ from the merged ones");
    }
    // Runs any work still queued on the main loop before the next input.
    NSRunLoop::mainRunLoop().runPending();
    return 0;
}

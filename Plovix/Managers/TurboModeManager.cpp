#include "Managers/TurboModeManager.h"

#include <algorithm>

#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/MagicalRecord.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/DownloadVideoManager.h"
#include "Models/DownloadItem.h"

namespace {

bool waits(const DownloadItem& item) { return item.itemWaitQueueLimit(); }

// The earliest created of the items that match.
template <typename Match>
std::shared_ptr<DownloadItem> oldest(Match match) {
    std::shared_ptr<DownloadItem> found;
    std::optional<NSDate> foundDate;
    for (const auto& item : DownloadVideoManager::shared()->downloadItems()) {
        if (!match(*item)) continue;
        const auto date = item->download()->createDate();
        // An item without a date sorts first, as a nil key does.
        if (!found || (date && foundDate && *date < *foundDate) || (!date && foundDate)) {
            found = item;
            foundDate = date;
        }
    }
    return found;
}

void setWaiting(DownloadItem& item, bool waiting) { item.download()->setWaitingByLimit(waiting); }

void saveWaitingFlags() { MR_saveToPersistentStoreAndWait(MR_defaultContext()); }

}  // namespace

std::shared_ptr<TurboModeManager> TurboModeManager::shared() { return SharedInstance<TurboModeManager>::get(); }

TurboModeManager::TurboModeManager()
    : _enabled(NSUserDefaults::standardUserDefaults().boolForKey(kTurboModeEnabledKey)) {}

bool TurboModeManager::shouldShowTurboModeHint() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kTurboModeHintShowedKey)) return false;
    defaults.setBool(true, kTurboModeHintShowedKey);
    return true;
}

void TurboModeManager::enableTurboMode(bool enabled) {
    _enabled = enabled;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(enabled, kTurboModeEnabledKey);
    defaults.synchronize();
    if (auto delegate = _delegate.lock()) delegate->turboModeStateChanged();
    if (!enabled) return;
    bool started = false;
    while (auto item = limitedItem()) {
        if (nonLimitedItemsCount() + 1 > downloadsCountForCurrentMode()) break;
        setWaiting(*item, false);
        item->resumeDownloadByApplication();
        started = true;
    }
    if (started) saveWaitingFlags();
}

bool TurboModeManager::nextAddedDownloadItemWillWaitByLimit() {
    if (DownloadVideoManager::shared()->activeDownloadsCount() < downloadsCountForCurrentMode()) return false;
    auto paused = pausedItem();
    if (!paused) return true;
    setWaiting(*paused, true);
    paused->pauseDownloadByApplicationForce();
    saveWaitingFlags();
    return false;
}

void TurboModeManager::downloadItemDidPaused(const std::shared_ptr<DownloadItem>& item) {
    auto waiting = limitedItem();
    if (!waiting || !item) return;
    setWaiting(*item, true);
    item->pauseDownloadByApplicationForce();
    setWaiting(*waiting, false);
    waiting->resumeDownloadByApplication();
    saveWaitingFlags();
}

void TurboModeManager::downloadItemDidRemoved() {
    if (auto waiting = limitedItem(); waiting && nonLimitedItemsCount() < downloadsCountForCurrentMode()) {
        setWaiting(*waiting, false);
        waiting->resumeDownloadByApplication();
        saveWaitingFlags();
    }
    if (DownloadVideoManager::shared()->activeDownloadsCount() == 0 && _enabled) enableTurboMode(false);
}

std::shared_ptr<DownloadItem> TurboModeManager::limitedItem() const {
    return oldest([](const DownloadItem& item) { return waits(item); });
}

long TurboModeManager::nonLimitedItemsCount() const {
    const auto& items = DownloadVideoManager::shared()->downloadItems();
    return static_cast<long>(std::count_if(items.begin(), items.end(), [](const auto& item) { return !waits(*item); }));
}

std::shared_ptr<DownloadItem> TurboModeManager::pausedItem() const {
    return oldest([](const DownloadItem& item) { return item.state() == DownloadStatePausedByUser; });
}

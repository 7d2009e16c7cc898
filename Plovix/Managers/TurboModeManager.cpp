/*
 * Holds the turbo-mode flag, read from the user defaults at construction and written back by
 * storeTurboMode, and forwards the limit's questions and events to DownloadVideoManager.
 */
#include "Managers/TurboModeManager.h"

#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/DownloadVideoManager.h"
#include "Models/DownloadItem.h"

std::shared_ptr<TurboModeManager> TurboModeManager::shared() { return SharedInstance<TurboModeManager>::get(); }

TurboModeManager::TurboModeManager()
    : _enabled(NSUserDefaults::standardUserDefaults().boolForKey(kTurboModeEnabledKey)) {}

// Records the hint as shown before answering, so only the first call returns true.
bool TurboModeManager::shouldShowTurboModeHint() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kTurboModeHintShowedKey)) return false;
    defaults.setBool(true, kTurboModeHintShowedKey);
    return true;
}

void TurboModeManager::storeTurboMode(bool enabled) {
    // The flag in memory changes before the delegate hears, so a delegate that reads
    // turboModeEnabled sees the new state.
    _enabled = enabled;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(enabled, kTurboModeEnabledKey);
    defaults.synchronize();
    if (auto delegate = _delegate.lock()) delegate->turboModeStateChanged();
}

// Does not touch the flag itself: the queue applies the switch and calls storeTurboMode back.
void TurboModeManager::enableTurboMode(bool enabled) { DownloadVideoManager::shared()->switchTurboMode(enabled); }

bool TurboModeManager::nextAddedDownloadItemWillWaitByLimit() {
    return DownloadVideoManager::shared()->nextAddedDownloadWaits();
}

void TurboModeManager::downloadItemDidPaused(const std::shared_ptr<DownloadItem>& item) {
    DownloadVideoManager::shared()->handOnSlotOfPausedItem(item);
}

void TurboModeManager::downloadItemDidRemoved() { DownloadVideoManager::shared()->downloadLeft(); }

std::shared_ptr<DownloadItem> TurboModeManager::limitedItem() const {
    return DownloadVideoManager::shared()->oldestWaitingItem();
}

long TurboModeManager::nonLimitedItemsCount() const { return DownloadVideoManager::shared()->notWaitingCount(); }

std::shared_ptr<DownloadItem> TurboModeManager::pausedItem() const {
    return DownloadVideoManager::shared()->oldestUserPausedItem();
}

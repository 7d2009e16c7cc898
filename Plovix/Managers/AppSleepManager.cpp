/*
 * Holds two activity flags, one for updates and one for downloads. Every change recomputes the
 * application's idle timer, so the device stays awake while either flag is on, and switching one
 * off keeps it awake while the other remains on.
 */
#include "Managers/AppSleepManager.h"

#include "Foundation/Singleton.h"
#include "UIKit/UIApplication.h"

std::shared_ptr<AppSleepManager> AppSleepManager::shared() { return SharedInstance<AppSleepManager>::get(); }

void AppSleepManager::updateIsActive(bool active) {
    _isUpdateActive = active;
    updateAppIdleTimerState();
}

void AppSleepManager::downloadsIsActive(bool active) {
    _isDownloadActive = active;
    updateAppIdleTimerState();
}

void AppSleepManager::updateAppIdleTimerState() {
    UIApplication::sharedApplication()->setIdleTimerDisabled(_isUpdateActive || _isDownloadActive);
}

#pragma once
// Keeps the device awake (the idle timer off) while a catalogue update runs
// or the download queue holds any download.
#include <memory>

class AppSleepManager : public std::enable_shared_from_this<AppSleepManager> {
public:
    static std::shared_ptr<AppSleepManager> shared();

    void updateIsActive(bool active);
    void downloadsIsActive(bool active);
    void updateAppIdleTimerState();

    bool isUpdateActive() const { return _isUpdateActive; }
    bool isDownloadActive() const { return _isDownloadActive; }

private:
    bool _isUpdateActive = false;
    bool _isDownloadActive = false;
};

#pragma once
// Turbo mode: the download queue runs one download not waiting, fifteen while
// turbo mode is on. This keeps the stored flag and the turbo-mode hint; the
// queue (DownloadVideoManager) asks it for the limit whenever it needs it and
// owns the rules: a switch on starts waiting downloads, and turbo mode ends
// when the queue empties. The limit's operations below forward to the queue.
// Main thread only.
#include <memory>
#include <string_view>

class DownloadItem;
class DownloadVideoManager;

// User-defaults keys (booleans).
inline constexpr std::string_view kTurboModeEnabledKey = "tme";
inline constexpr std::string_view kTurboModeHintShowedKey = "tmh";

class TurboModeManagerDelegate {
public:
    virtual ~TurboModeManagerDelegate() = default;
    // Turbo mode was switched on or off.
    virtual void turboModeStateChanged() {}
};

class TurboModeManager : public std::enable_shared_from_this<TurboModeManager> {
public:
    static constexpr long kDownloadsLimit = 1;
    static constexpr long kTurboDownloadsLimit = 15;

    static std::shared_ptr<TurboModeManager> shared();
    // Turbo mode as stored.
    TurboModeManager();

    // True once per install: the first time it is asked.
    bool shouldShowTurboModeHint();
    bool turboModeEnabled() const { return _enabled; }
    long downloadsCountForCurrentMode() const { return _enabled ? kTurboDownloadsLimit : kDownloadsLimit; }

    // The queue's rules (DownloadVideoManager::switchTurboMode and the limit's).
    void enableTurboMode(bool enabled);
    bool nextAddedDownloadItemWillWaitByLimit();
    void downloadItemDidPaused(const std::shared_ptr<DownloadItem>& item);
    void downloadItemDidRemoved();
    // The oldest waiting item (nothing when none waits).
    std::shared_ptr<DownloadItem> limitedItem() const;
    // Items not waiting, whatever their state.
    long nonLimitedItemsCount() const;
    // The oldest item paused by the user.
    std::shared_ptr<DownloadItem> pausedItem() const;

    std::shared_ptr<TurboModeManagerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TurboModeManagerDelegate> delegate) { _delegate = std::move(delegate); }

private:
    friend class DownloadVideoManager;
    // Stores the flag and tells the delegate: the queue's part of a switch.
    void storeTurboMode(bool enabled);

    bool _enabled = false;
    std::weak_ptr<TurboModeManagerDelegate> _delegate;
};
